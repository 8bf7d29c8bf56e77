-- The game-logic benchmark's float loop (bench_vm.cpp, BM_VmFloatLoop): 500000 rounds of
-- x = x * 1.0000001 + 0.5; z = x / 3; y = y + z; z = y - x.
-- Prints the median and least milliseconds of processor time per run (timing.lua).
local function run()
  local x, y, z = 1, 0, 0
  local i = 0
  repeat
    x = x * 1.0000001
    x = x + 0.5
    z = x / 3
    y = y + z
    z = y - x
    i = i + 1
  until not (i < 500000)
  return y + z
end
local here = (arg and arg[0] or ""):match("^(.*/)") or "./"
dofile(here .. "timing.lua")("float_loop", run)

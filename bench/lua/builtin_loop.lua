-- The builtin loop (BM_VmBuiltinLoop): 1000000 calls of a cheap library function given a
-- vector (here the C function type on a three-number table). Prints the median and least
-- milliseconds of processor time per run (timing.lua).
local at = {1, 2, 3}
local builtin = type
local function run()
  local i = 0
  repeat
    builtin(at)
    i = i + 1
  until not (i < 1000000)
end
local here = (arg and arg[0] or ""):match("^(.*/)") or "./"
dofile(here .. "timing.lua")("builtin_loop", run)

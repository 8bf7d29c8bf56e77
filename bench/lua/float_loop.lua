-- The game-logic benchmark's float loop (bench_vm.cpp, BM_VmFloatLoop): 500000 rounds of
-- x = x * 1.0000001 + 0.5; z = x / 3; y = y + z; z = y - x. Prints milliseconds per run.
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
local runs = tonumber(arg and arg[1]) or 50
local best, total = math.huge, 0
for _ = 1, runs do
  local t = os.clock()
  run()
  local ms = (os.clock() - t) * 1000
  total = total + ms
  if ms < best then best = ms end
end
print(string.format("float_loop %.3f ms min %.3f ms mean", best, total / runs))

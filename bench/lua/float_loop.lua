-- The game-logic benchmark's float loop (bench_vm.cpp, BM_VmFloatLoop): 500000 rounds of
-- x = x * 1.0000001 + 0.5; z = x / 3; y = y + z; z = y - x.
-- Prints the median and least milliseconds of processor time per run.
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
-- Processor time of each run (os.clock), as the engine's benchmark reports its own.
local times = {}
for r = 1, runs do
  local t = os.clock()
  run()
  times[r] = (os.clock() - t) * 1000
end
table.sort(times)
local median = times[math.floor((runs + 1) / 2)]
if runs % 2 == 0 then median = (times[runs / 2] + times[runs / 2 + 1]) / 2 end
print(string.format("float_loop %.3f ms median %.3f ms min", median, times[1]))

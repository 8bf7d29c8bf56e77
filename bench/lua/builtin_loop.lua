-- The builtin loop (BM_VmBuiltinLoop): 1000000 calls of a cheap library function given a
-- vector (here the C function type on a three-number table). Prints the median and least
-- milliseconds of processor time per run.
local at = {1, 2, 3}
local builtin = type
local function run()
  local i = 0
  repeat
    builtin(at)
    i = i + 1
  until not (i < 1000000)
end
local runs = tonumber(arg and arg[1]) or 20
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
print(string.format("builtin_loop %.3f ms median %.3f ms min", median, times[1]))

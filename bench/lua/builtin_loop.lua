-- The builtin loop (BM_VmBuiltinLoop): 1000000 calls of a cheap library function given a
-- vector (here the C function type on a three-number table). Prints milliseconds per run.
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
local best, total = math.huge, 0
for _ = 1, runs do
  local t = os.clock()
  run()
  local ms = (os.clock() - t) * 1000
  total = total + ms
  if ms < best then best = ms end
end
print(string.format("builtin_loop %.3f ms min %.3f ms mean", best, total / runs))

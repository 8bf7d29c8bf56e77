-- The field loop (BM_VmFieldLoop): 1000 passes over a chain of 500 entities, each
-- e.health = e.health + 1; e.position.x = e.health; then on to e.chain_link.
-- Prints the median and least milliseconds of processor time per run.
local first
do
  local last
  for n = 1, 500 do
    local e = {health = 0, position = {0, 0, 0}, chain_link = false}
    if last then last.chain_link = e else first = e end
    last = e
  end
end
local function run()
  local i = 0
  repeat
    local e = first
    repeat
      local v = e.health + 1
      e.health = v
      local o = e.position
      o[1] = v
      e = e.chain_link
    until not e
    i = i + 1
  until not (i < 1000)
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
print(string.format("field_loop %.3f ms median %.3f ms min", median, times[1]))

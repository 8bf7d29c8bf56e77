-- The field loop (BM_VmFieldLoop): 1000 passes over a chain of 500 entities, each
-- e.health = e.health + 1; e.position.x = e.health; then on to e.chain_link.
-- Prints milliseconds per run.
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
local best, total = math.huge, 0
for _ = 1, runs do
  local t = os.clock()
  run()
  local ms = (os.clock() - t) * 1000
  total = total + ms
  if ms < best then best = ms end
end
print(string.format("field_loop %.3f ms min %.3f ms mean", best, total / runs))

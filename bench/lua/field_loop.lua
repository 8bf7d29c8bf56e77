-- The field loop (BM_VmFieldLoop): 1000 passes over a chain of 500 entities, each
-- e.health = e.health + 1; e.position.x = e.health; then on to e.chain_link.
-- Prints the median and least milliseconds of processor time per run (timing.lua).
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
local here = (arg and arg[0] or ""):match("^(.*/)") or "./"
dofile(here .. "timing.lua")("field_loop", run)

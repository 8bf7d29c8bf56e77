-- The samples the loop scripts print, of the kind the engine's benchmark takes: each sample
-- is the processor time (os.clock) of one run averaged over as many runs as fill a span of
-- processor time. The number of runs is found as the benchmark library finds its iteration
-- count, once, in the first sample, whose last try is that sample; every later sample runs
-- the same number. Prints the median and least milliseconds of processor time per run.
--   <loop>.lua [samples] [span seconds]
return function(name, run)
  local samples = tonumber(arg and arg[1]) or 5
  local span = tonumber(arg and arg[2]) or 0.5
  local function timed(n)
    local t = os.clock()
    for _ = 1, n do run() end
    return os.clock() - t
  end
  local n, t = 1, timed(1)
  while t < span do
    local grow = t / span > 0.1 and span * 1.4 / math.max(t, 1e-9) or 10
    n = math.max(math.floor(n * math.min(grow, 10)), n + 1)
    t = timed(n)
  end
  local times = {t / n * 1000}
  for s = 2, samples do times[s] = timed(n) / n * 1000 end
  table.sort(times)
  local median = times[math.floor((samples + 1) / 2)]
  if samples % 2 == 0 then median = (times[samples / 2] + times[samples / 2 + 1]) / 2 end
  print(string.format("%s %.3f ms median %.3f ms min", name, median, times[1]))
end

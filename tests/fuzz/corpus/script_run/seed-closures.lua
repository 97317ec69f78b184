local function counter(start)
  local n = start
  return function(step) n = n + (step or 1); return n end
end
local c = counter(10)
c(); c(5)
local t = {}
for i = 1, 20 do t[#t + 1] = c(i) % 7 end
table.sort(t, function(a, b) return a > b end)
return table.concat(t, ","), select("#", unpack(t))

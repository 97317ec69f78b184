local producer = coroutine.create(function(a)
  for i = 1, 3 do a = coroutine.yield(a * i) end
  return "done"
end)
local results = {}
for _, v in ipairs({2, 3, 4, 5}) do
  local ok, value = coroutine.resume(producer, v)
  results[#results + 1] = tostring(ok) .. ":" .. tostring(value)
end
local wrapped = coroutine.wrap(function() coroutine.yield(1) end)
return table.concat(results, " "), wrapped(), coroutine.status(producer)

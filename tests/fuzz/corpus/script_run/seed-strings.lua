local s = string.rep("ab", 8) .. "\0tail"
local found = {}
for word in string.gmatch("one two  three", "%a+") do found[#found + 1] = word:upper() end
local n = string.format("%5.2f|%d|%q|%s", 3.14159, 42, s, tostring(nil))
return s:len(), s:byte(1, -1), n:gsub("%d", "#"), ("x"):rep(3, "-"), string.find(s, "b(a)", 2)

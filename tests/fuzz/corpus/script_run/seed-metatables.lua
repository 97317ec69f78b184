local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__tostring = function(v) return "V(" .. v.x .. ")" end
V.__call = function(self, k) return self.x * k end
local a, b = setmetatable({x = 1}, V), setmetatable({x = 2}, V)
local proxy = setmetatable({}, {__index = function(_, k) return k .. "!" end, __newindex = rawset})
proxy.y = 3
return tostring(a + b), (a + b)(4), proxy.missing, rawget(proxy, "y"), getmetatable("").__index == string

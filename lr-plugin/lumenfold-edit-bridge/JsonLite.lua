--[[
The little JSON this plug-in reads and writes: the bridge configuration
(objects, arrays, strings, numbers, booleans, null) and its own small files.
Strings are UTF-8; \u escapes are decoded to UTF-8 (surrogate pairs joined).
]]

local JsonLite = {}

local escapes = {
  ['"'] = '\\"', ["\\"] = "\\\\", ["\b"] = "\\b", ["\f"] = "\\f",
  ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t",
}

local function encodeString(text)
  return '"' .. text:gsub('[%c"\\]', function(c)
    return escapes[c] or string.format("\\u%04x", c:byte())
  end) .. '"'
end

local function isArray(value)
  local count = 0
  for key in pairs(value) do
    if type(key) ~= "number" then return false end
    count = count + 1
  end
  return count == #value
end

-- Encodes `value`; object keys are written in sorted order so that the same
-- record always gives the same bytes.
function JsonLite.encode(value)
  local kind = type(value)
  if value == nil or value == JsonLite.null then return "null" end
  if kind == "boolean" then return value and "true" or "false" end
  if kind == "number" then
    if value == math.floor(value) and math.abs(value) < 2^53 then
      return string.format("%d", value)
    end
    return string.format("%.17g", value)
  end
  if kind == "string" then return encodeString(value) end
  if kind == "table" then
    local parts = {}
    if next(value) ~= nil and isArray(value) then
      for i = 1, #value do parts[#parts + 1] = JsonLite.encode(value[i]) end
      return "[" .. table.concat(parts, ",") .. "]"
    end
    local keys = {}
    for key in pairs(value) do keys[#keys + 1] = tostring(key) end
    table.sort(keys)
    for _, key in ipairs(keys) do
      parts[#parts + 1] = encodeString(key) .. ":" .. JsonLite.encode(value[key])
    end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  error("cannot encode a " .. kind)
end

JsonLite.null = setmetatable({}, { __tostring = function() return "null" end })

local function utf8Char(code)
  if code < 0x80 then return string.char(code) end
  if code < 0x800 then
    return string.char(0xC0 + math.floor(code / 0x40), 0x80 + code % 0x40)
  end
  if code < 0x10000 then
    return string.char(0xE0 + math.floor(code / 0x1000), 0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
  end
  return string.char(0xF0 + math.floor(code / 0x40000), 0x80 + math.floor(code / 0x1000) % 0x40,
    0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
end

local decodeValue

local function skip(text, at)
  local _, stop = text:find("^[ \t\r\n]*", at)
  return stop + 1
end

local function decodeString(text, at)
  local out = {}
  local i = at + 1
  while true do
    local c = text:sub(i, i)
    if c == "" then error("unterminated string") end
    if c == '"' then return table.concat(out), i + 1 end
    if c == "\\" then
      local e = text:sub(i + 1, i + 1)
      local simple = { b = "\b", f = "\f", n = "\n", r = "\r", t = "\t", ['"'] = '"', ["\\"] = "\\", ["/"] = "/" }
      if simple[e] then
        out[#out + 1] = simple[e]
        i = i + 2
      elseif e == "u" then
        local code = tonumber(text:sub(i + 2, i + 5), 16)
        if not code then error("bad \\u escape") end
        i = i + 6
        if code >= 0xD800 and code < 0xDC00 and text:sub(i, i + 1) == "\\u" then
          local low = tonumber(text:sub(i + 2, i + 5), 16)
          if low and low >= 0xDC00 and low < 0xE000 then
            code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00)
            i = i + 6
          end
        end
        out[#out + 1] = utf8Char(code)
      else
        error("bad escape")
      end
    else
      out[#out + 1] = c
      i = i + 1
    end
  end
end

function decodeValue(text, at)
  at = skip(text, at)
  local c = text:sub(at, at)
  if c == "{" then
    local object = {}
    at = skip(text, at + 1)
    if text:sub(at, at) == "}" then return object, at + 1 end
    while true do
      at = skip(text, at)
      if text:sub(at, at) ~= '"' then error("object key expected") end
      local key
      key, at = decodeString(text, at)
      at = skip(text, at)
      if text:sub(at, at) ~= ":" then error("':' expected") end
      object[key], at = decodeValue(text, at + 1)
      at = skip(text, at)
      local sep = text:sub(at, at)
      if sep == "}" then return object, at + 1 end
      if sep ~= "," then error("',' or '}' expected") end
      at = at + 1
    end
  elseif c == "[" then
    local array = {}
    at = skip(text, at + 1)
    if text:sub(at, at) == "]" then return array, at + 1 end
    while true do
      array[#array + 1], at = decodeValue(text, at)
      at = skip(text, at)
      local sep = text:sub(at, at)
      if sep == "]" then return array, at + 1 end
      if sep ~= "," then error("',' or ']' expected") end
      at = at + 1
    end
  elseif c == '"' then
    return decodeString(text, at)
  elseif text:find("^true", at) then
    return true, at + 4
  elseif text:find("^false", at) then
    return false, at + 5
  elseif text:find("^null", at) then
    return JsonLite.null, at + 4
  end
  local number = text:match("^-?%d+%.?%d*[eE]?[-+]?%d*", at)
  if not number or number == "" then error("unexpected character at " .. at) end
  return tonumber(number), at + #number
end

-- The value of `text`, or nil and the reason.
function JsonLite.decode(text)
  local ok, value, after = pcall(decodeValue, text, 1)
  if not ok then return nil, value end
  if skip(text, after) <= #text then return nil, "text after the value" end
  return value
end

return JsonLite

-- Reopens the session saved by session_state_save.lua, checks the plug-in's controls
-- against pairs of parameter index and expected value (arguments after the plug-in
-- folder and session folder) and saves the session again. Prints "ARDOUR-STATE PASS" when every control matches.

local plugdir, sessdir = arg[1], arg[2]

ARDOUR.config():set_plugin_path_lxvst(plugdir)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
assert(load_session(sessdir, "state"), "session not loaded")

local failures = 0
local proc = nil
for r in Session:get_routes():iter() do
  if r:name() == "Wet" then proc = r:nth_plugin(0) end
end
if not proc or proc:isnil() then
  print("ARDOUR-STATE FAIL: no plug-in on the reopened bus")
  close_session()
  return
end
local i = 3
while arg[i] and arg[i + 1] do
  local index, expected = tonumber(arg[i]), tonumber(arg[i + 1])
  local value = ARDOUR.LuaAPI.get_processor_param(proc, index)
  if math.abs(value - expected) < 1e-6 then
    print("ok: parameter " .. index .. " restored as " .. value)
  else
    print("ARDOUR-STATE FAIL: parameter " .. index .. " restored as " .. value .. ", expected " .. expected)
    failures = failures + 1
  end
  i = i + 2
end
if Session:save_state("", false, false, false, false, false) ~= 0 then
  print("ARDOUR-STATE FAIL: session not saved again")
  failures = failures + 1
end
close_session()
if failures == 0 then print("ARDOUR-STATE PASS") end

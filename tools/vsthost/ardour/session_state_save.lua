-- Headless Ardour session with one LXVST plug-in whose controls are set and saved with
-- the session. Arguments: plug-in folder, session folder, plug-in name, then pairs of
-- parameter index and value. Prints "ARDOUR-STATE SAVED" when the session was saved.

local plugdir, sessdir, name = arg[1], arg[2], arg[3]

ARDOUR.config():set_plugin_path_lxvst(plugdir)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
assert(create_session(sessdir, "state", 48000), "session not created")

local list = Session:new_audio_route(2, 2, nil, 1, "Wet", ARDOUR.PresentationInfo.Flag.AudioBus,
  ARDOUR.PresentationInfo.max_order)
local bus = list:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.LXVST, "")
if proc:isnil() or bus:add_processor_by_index(proc, 0, nil, true) ~= 0 then
  print("ARDOUR-STATE FAIL: plug-in '" .. name .. "' not inserted")
  close_session()
  return
end
local i = 4
while arg[i] and arg[i + 1] do
  ARDOUR.LuaAPI.set_processor_param(proc, tonumber(arg[i]), tonumber(arg[i + 1]))
  i = i + 2
end
ARDOUR.LuaAPI.usleep(500000)
if Session:save_state("", false, false, false, false, false) == 0 then print("ARDOUR-STATE SAVED") end
close_session()

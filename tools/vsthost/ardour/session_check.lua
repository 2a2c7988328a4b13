-- Headless Ardour session that hosts one LXVST plug-in and checks what it does.
-- Arguments: plug-in folder, session folder, plug-in name, parameter count, expected
-- gain in dB (wet bus over dry bus), tolerance in dB, parameter names joined by ','
-- (or "-" to skip the check). Prints "ARDOUR-CHECK PASS" when every check holds.

local plugdir, sessdir, name, nparams, gain_db, tol_db, names = arg[1], arg[2], arg[3],
  tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6]), arg[7]

local failures = 0
local function check(ok, what)
  if ok then
    print("ok: " .. what)
  else
    print("ARDOUR-CHECK FAIL: " .. what)
    failures = failures + 1
  end
end

-- The plug-in path must be set here: headless sessions ignore LXVST_PATH.
ARDOUR.config():set_plugin_path_lxvst(plugdir)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
local s = create_session(sessdir, "check", 48000)
assert(s, "session not created")

local function make_bus(busname)
  local list = Session:new_audio_route(2, 2, nil, 1, busname, ARDOUR.PresentationInfo.Flag.AudioBus,
    ARDOUR.PresentationInfo.max_order)
  local bus = list:front()
  bus:input():disconnect_all(nil)
  bus:input():audio(0):connect("system:capture_1")
  bus:input():audio(1):connect("system:capture_1")
  return bus
end
local dry = make_bus("Dry")
local wet = make_bus("Wet")

local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.LXVST, "")
check(not proc:isnil(), "plug-in '" .. name .. "' found")
if proc:isnil() then
  close_session()
  print("ARDOUR-CHECK FAIL: " .. failures .. " failure(s)")
  return
end
check(wet:add_processor_by_index(proc, 0, nil, true) == 0, "plug-in inserted on the bus")
local plug = proc:to_plugininsert():plugin(0)
check(plug:name() == name, "name '" .. plug:name() .. "'")
check(plug:parameter_count() == nparams, "parameter count " .. plug:parameter_count() .. ", expected " .. nparams)
if names ~= "-" then
  local i = 0
  for expected in string.gmatch(names, "[^,]+") do
    local label = plug:parameter_label(i)
    check(label == expected, "parameter " .. i .. " named '" .. label .. "', expected '" .. expected .. "'")
    i = i + 1
  end
end

-- A value set through the host's parameter control is kept.
if nparams > 0 then
  ARDOUR.LuaAPI.set_processor_param(proc, 0, 0.25)
  local value = ARDOUR.LuaAPI.get_processor_param(proc, 0)
  check(math.abs(value - 0.25) < 1e-6, "parameter 0 reads back " .. value)
end

ARDOUR.LuaAPI.usleep(2000000)
local dry_db = dry:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
check(dry_db > -60, "dry bus level " .. dry_db .. " dB")
for c = 0, 1 do
  local wet_db = wet:peak_meter():meter_level(c, ARDOUR.MeterType.MeterPeak)
  local gain = wet_db - dry_db
  check(math.abs(gain - gain_db) <= tol_db,
    "channel " .. c .. " gain " .. gain .. " dB, expected " .. gain_db .. " +- " .. tol_db)
end
close_session()
if failures == 0 then
  print("ARDOUR-CHECK PASS")
else
  print("ARDOUR-CHECK FAIL: " .. failures .. " failure(s)")
end

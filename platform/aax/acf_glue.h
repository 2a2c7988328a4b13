#pragma once
// The ACF glue behind a plug-in library's exports: registration builds a collection and
// lets the library describe its effects into it; the class factory hands out an effect's
// factories by effect id and procedure id; unloading is allowed once no object lives.
// A library exports these under the ACF names with C linkage.

#include <cstdint>

#include "platform/aax/description.h"

using AaxDescribeProc = AAX_Result (*)(AAX_CCollection* collection);
using AaxEffectParametersFactory = class AAX_CEffectParameters* (*)();
using AaxEffectGUIFactory = class AAX_CEffectGUI* (*)();

// The exports' names and types, for hosts.
constexpr const char* kAcfRegisterPluginName = "ACFRegisterPlugin";
constexpr const char* kAcfRegisterComponentName = "ACFRegisterComponent";
constexpr const char* kAcfGetClassFactoryName = "ACFGetClassFactory";
constexpr const char* kAcfCanUnloadNowName = "ACFCanUnloadNow";
constexpr const char* kAcfStartupName = "ACFStartup";
constexpr const char* kAcfShutdownName = "ACFShutdown";
constexpr const char* kAcfGetSDKVersionName = "ACFGetSDKVersion";
using AcfRegisterPluginProc = AAX_Result (*)(void* host, AAX_CCollection** collection);
using AcfRegisterComponentProc = AAX_Result (*)(void* host, const char* componentId, void** component);
using AcfGetClassFactoryProc = AAX_Result (*)(const char* effectId, int32_t procId, void** factory);
using AcfCanUnloadNowProc = AAX_Result (*)();
using AcfStartupProc = AAX_Result (*)(void* host);
using AcfShutdownProc = AAX_Result (*)(void* host);
using AcfGetSDKVersionProc = AAX_Result (*)(uint64_t* version);

constexpr uint64_t kAaxLayerVersion = 0x0001000000000000ull;
// ACFCanUnloadNow's answer while objects live.
constexpr AAX_Result kAcfObjectsAlive = 1;

// The collection for the host (the host deletes it) when `describe` answers 0; else
// none, and that answer.
AAX_Result acfRegisterPlugin(AaxDescribeProc describe, AAX_CCollection** collection);
AAX_Result acfRegisterComponent(void* host, const char* componentId, void** component);
AAX_Result acfGetClassFactory(const char* effectId, int32_t procId, void** factory);
AAX_Result acfCanUnloadNow();
AAX_Result acfStartup(void* host);
AAX_Result acfShutdown(void* host);
AAX_Result acfGetSDKVersion(uint64_t* version);

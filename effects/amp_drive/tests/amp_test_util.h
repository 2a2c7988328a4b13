#pragma once
// Shared checks of the drive effects' tests: the interface facts an effect reports.

#include <gtest/gtest.h>

#include <memory>

#include "engine/factory.h"

namespace amptest {

struct InterfaceFacts {
  int code;
  int rows;
  int group;
  int latency;
};

inline void expectInterfaceFacts(const InterfaceFacts& f) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(f.code));
  ASSERT_NE(fx, nullptr) << "code " << f.code;
  DspEffectInfo info;  // callers preset latency 0 and group 0
  ASSERT_NE(fx->getInfo(&info), 0) << "code " << f.code;
  EXPECT_EQ(info.paramCount, f.rows) << "code " << f.code;
  EXPECT_EQ(info.group, f.group) << "code " << f.code;
  EXPECT_EQ(info.latency, f.latency) << "code " << f.code;
  EXPECT_EQ(info.stereoCapable, 0) << "code " << f.code;
  EXPECT_EQ(dspParamTable(f.code), info.params) << "code " << f.code;
  EXPECT_EQ(dspParamCount(f.code), f.rows) << "code " << f.code;
}

}  // namespace amptest

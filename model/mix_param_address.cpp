/*
 * Turns parameter addresses into token lists and back.
 */
#include "model/mix_param_address.h"

rk::SeparatedValues MixParamAddress::toString() const {
  rk::SeparatedValues tokens(';');
  tokens << channel << slot << name;
  return tokens;
}

// Four tokens serve start 0 or 1; start 2 gives the null address.
MixParamAddress MixParamAddress::fromTokens(const rk::SeparatedValues& tokens, int start) {
  if (start < 0 || tokens.size() < start + 3) return {};
  return {tokens[start].getIntValue(), tokens[start + 1].getIntValue(), tokens[start + 2]};
}

#include "base.h"
#include "high/top.h"

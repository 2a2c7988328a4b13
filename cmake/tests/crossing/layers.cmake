# high may use low, and the tests of low may use high; the library of low includes high.
set(VELMOR_LAYERS "low;high")
set(VELMOR_LAYER_USES_low "")
set(VELMOR_LAYER_TESTS_USE_low "high")
set(VELMOR_LAYER_USES_high "low")
set(VELMOR_LAYER_TESTS_USE_high "")

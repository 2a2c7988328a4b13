# a and b state each other.
set(VELMOR_LAYERS "a;b")
set(VELMOR_LAYER_USES_a "b")
set(VELMOR_LAYER_TESTS_USE_a "")
set(VELMOR_LAYER_USES_b "a")
set(VELMOR_LAYER_TESTS_USE_b "")

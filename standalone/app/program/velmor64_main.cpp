// The product program, Velmor64.

#include "standalone/app/velmor_app.h"

wxIMPLEMENT_APP(velmor::VelmorApp);

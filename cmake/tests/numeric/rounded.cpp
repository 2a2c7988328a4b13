// A generated table.
const float kTable[4] = {1.0344244856241858e-06f, -1.892677573778201e-05f, 438.86918f, 8.8e-15f};

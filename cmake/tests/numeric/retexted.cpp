// A generated table.
const double kTable[4] = {1.0344224392611068e-06f, -1.8926742995972745e-05f, 438.86917f, 0.0f};

#pragma once
// Roots of real polynomials of degree 1 to 7: closed forms up to the cubic, the
// eigenvalues of the companion matrix (EISPACK balance, Hessenberg reduction and
// double-shift QR) above. No heap use: all working storage is on the stack.

#include "dsp/polynomial.h"

// Writes degree roots to re/im. Conjugate pairs are adjacent, positive imaginary part
// first (except from solveCubicClosed); real roots have im exactly 0.
void findRoots(const Polynomial& p, double* re, double* im) noexcept;
// x^2 + a x + b.
void solveQuadratic(double a, double b, double* re, double* im) noexcept;
// x^3 + a x^2 + b x + c: Newton from -30, deflation; the closed form when Newton fails.
void solveCubic(double a, double b, double c, double* re, double* im) noexcept;
void solveCubicClosed(double a, double b, double c, double* re, double* im) noexcept;

// EISPACK procedures in their column-major, 1-based form (element (i, j) at
// a[(i - 1) + (j - 1) nm]), every argument by reference.
void eispackBalanc(const int& nm, const int& n, double* a, int& low, int& igh, double* scale) noexcept;
void eispackElmhes(const int& nm, const int& n, const int& low, const int& igh, double* a, int* intch) noexcept;
void eispackHqr(const int& nm, const int& n, const int& low, const int& igh, double* h, double* wr,
                double* wi, int& ierr) noexcept;
double eispackPythag(double a, double b) noexcept;

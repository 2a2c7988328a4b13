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
// Accumulates the similarity transformations of eispackElmhes into z (n x n): then
// A z = z H for the balanced matrix A and its Hessenberg form H.
void eispackEltran(const int& nm, const int& n, const int& low, const int& igh, const double* a, const int* intch,
                   double* z) noexcept;
// Undoes the balancing on the m columns of z (scaling and interchanges recorded in scale).
void eispackBalbak(const int& nm, const int& n, const int& low, const int& igh, const double* scale, const int& m,
                   double* z) noexcept;
// The general real eigen-solver: eigenvalues into wr/wi (pairs adjacent, positive
// imaginary part first). With matz != 0 also the accumulated, back-transformed reduction
// into z: A z = z H with H the upper Hessenberg form of A. iv1 and fv1 are n-entry work
// vectors. ierr: 10 n when n > nm, else the error code of the QR iteration.
void eispackRg(const int& nm, const int& n, double* a, double* wr, double* wi, const int& matz, double* z, int* iv1,
               double* fv1, int& ierr) noexcept;

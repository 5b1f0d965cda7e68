// Matrices and vectors of the transformation state: 4x4 matrices stored row by row, points as row vectors
// multiplied on the left (p' = p x M, translation in the fourth row), left-handed projections.
#pragma once

struct FMATRIX4 {
  float m[4][4];
};
struct DMATRIX4 {
  double m[4][4];
};
// The first three columns of a 4x4, transposed (row i holds column i), as shaders take them.
struct FMATRIX3X4T {
  float m[3][4];
};
struct DMATRIX3X4T {
  double m[3][4];
};
struct FVECTOR3 {
  float x, y, z;
};
struct DVECTOR3 {
  double x, y, z;
};
struct DPLANE {
  double a, b, c, d;  // n . p + d = 0
};

int InitIdentityMatrix(FMATRIX4* out);
int InitIdentityMatrixD(DMATRIX4* out);
int MatrixDToF(FMATRIX4* out, const DMATRIX4* in);
int MatrixFToD(DMATRIX4* out, const FMATRIX4* in);
int MatrixProduct4F(FMATRIX4* out, const FMATRIX4* a, const FMATRIX4* b);
int MatrixProduct4D(DMATRIX4* out, const DMATRIX4* a, const DMATRIX4* b);
int MatrixTranspose4F(FMATRIX4* out, const FMATRIX4* in);
// -1 (out untouched) when the determinant lies strictly between -1e-7 and 1e-7.
int MatrixInverse4F(FMATRIX4* out, const FMATRIX4* in);
int MatrixInverse4D(DMATRIX4* out, const DMATRIX4* in);
int BuildLookAtMatrixD(DMATRIX4* out, const DVECTOR3* eye, const DVECTOR3* target, const DVECTOR3* up);
int BuildPerspectiveFovMatrixD(DMATRIX4* out, double fov, double nearZ, double farZ, double aspect);
int BuildOrthoMatrixD(DMATRIX4* out, double size, double nearZ, double farZ, double aspect);
// Clip -1..1 onto the rectangle of width x height centred on (cx, cy), y pointing down.
int BuildViewportMatrixD(DMATRIX4* out, double cx, double cy, double width, double height);
int BuildPlaneFromPointNormalD(DPLANE* out, const DVECTOR3* point, const DVECTOR3* normal);
int SetDefaultAspectSize(int width, int height);
int ApplyMatrixToPoint(FVECTOR3* out, const FVECTOR3* in, const FMATRIX4* m);
int ApplyMatrixToDirection(FVECTOR3* out, const FVECTOR3* in, const FMATRIX4* m);
int ApplyMatrixToVector4D(DVECTOR3* out, double* outW, const DVECTOR3* in, double inW, const DMATRIX4* m);
float VectorLength(float x, float y, float z);
int VectorNormalizeF(FVECTOR3* out, float x, float y, float z);
float VectorDotF(const FVECTOR3* a, const FVECTOR3* b);
int NormalizeVector3D(DVECTOR3* out, const DVECTOR3* in);
int CrossProduct3D(DVECTOR3* out, const DVECTOR3* a, const DVECTOR3* b);
int SubtractVector3D(DVECTOR3* out, const DVECTOR3* a, const DVECTOR3* b);
FMATRIX3X4T* Matrix3x4DToF(FMATRIX3X4T* out, const DMATRIX3X4T* in);
DMATRIX3X4T* MatrixDToShaderRows3x4(DMATRIX3X4T* out, const DMATRIX4* in);
int Matrix3x4FToMatrix4F(FMATRIX4* out, const FMATRIX3X4T* in);
// Reads doubles when the draw settings' double-precision model matrices word is set.
int Matrix3x4ToMatrix4F(FMATRIX4* out, const void* in);

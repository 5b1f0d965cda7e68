/*
 * Implements the float and double matrix, vector and plane helpers declared in the header. These
 * cover identity, precision conversion, product, transpose, inverse, camera and projection
 * builders, point and direction transforms, and packing into transposed 3x4 shader rows and back.
 * The projection builders read their aspect through ResolveAspect, which falls back on the size
 * stored by SetDefaultAspectSize, so that call must come first if a builder is to get a negative
 * aspect. Most functions return 0; the inverse and the projection builders return -1 on degenerate
 * input.
 */
#include "library/graphics/graphics_math.h"

#include "library/graphics/draw_settings.h"

#include <cmath>

namespace {

// Screen size stored by SetDefaultAspectSize; while either value is 0, ResolveAspect ignores both.
int defaultAspectWidth = 0;
int defaultAspectHeight = 0;

template <typename M>
void Identity(M* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1 : 0;
}

template <typename M>
void Product(M* out, const M* a, const M* b) {
  // Sums go into the temporary t, copied out only at the end, so out may be the same matrix as a
  // or b.
  M t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      t.m[i][j] = 0;
      for (int k = 0; k < 4; ++k) t.m[i][j] += a->m[i][k] * b->m[k][j];
    }
  *out = t;
}

// Adjugate by cofactors over the determinant, in the matrix's own precision.
template <typename M, typename T>
int Inverse(M* out, const M* in) {
  // Every read of in ends before out is written, so out may point at in.
  const T(*a)[4] = in->m;
  T inv[16];
  const T* s = &a[0][0];
  // inv holds the adjugate in row-major order; each entry is the signed cofactor of the transposed
  // position, a 3x3 determinant written out as six products.
  inv[0] = s[5] * s[10] * s[15] - s[5] * s[11] * s[14] - s[9] * s[6] * s[15] + s[9] * s[7] * s[14] + s[13] * s[6] * s[11] - s[13] * s[7] * s[10];
  inv[4] = -s[4] * s[10] * s[15] + s[4] * s[11] * s[14] + s[8] * s[6] * s[15] - s[8] * s[7] * s[14] - s[12] * s[6] * s[11] + s[12] * s[7] * s[10];
  inv[8] = s[4] * s[9] * s[15] - s[4] * s[11] * s[13] - s[8] * s[5] * s[15] + s[8] * s[7] * s[13] + s[12] * s[5] * s[11] - s[12] * s[7] * s[9];
  inv[12] = -s[4] * s[9] * s[14] + s[4] * s[10] * s[13] + s[8] * s[5] * s[14] - s[8] * s[6] * s[13] - s[12] * s[5] * s[10] + s[12] * s[6] * s[9];
  inv[1] = -s[1] * s[10] * s[15] + s[1] * s[11] * s[14] + s[9] * s[2] * s[15] - s[9] * s[3] * s[14] - s[13] * s[2] * s[11] + s[13] * s[3] * s[10];
  inv[5] = s[0] * s[10] * s[15] - s[0] * s[11] * s[14] - s[8] * s[2] * s[15] + s[8] * s[3] * s[14] + s[12] * s[2] * s[11] - s[12] * s[3] * s[10];
  inv[9] = -s[0] * s[9] * s[15] + s[0] * s[11] * s[13] + s[8] * s[1] * s[15] - s[8] * s[3] * s[13] - s[12] * s[1] * s[11] + s[12] * s[3] * s[9];
  inv[13] = s[0] * s[9] * s[14] - s[0] * s[10] * s[13] - s[8] * s[1] * s[14] + s[8] * s[2] * s[13] + s[12] * s[1] * s[10] - s[12] * s[2] * s[9];
  inv[2] = s[1] * s[6] * s[15] - s[1] * s[7] * s[14] - s[5] * s[2] * s[15] + s[5] * s[3] * s[14] + s[13] * s[2] * s[7] - s[13] * s[3] * s[6];
  inv[6] = -s[0] * s[6] * s[15] + s[0] * s[7] * s[14] + s[4] * s[2] * s[15] - s[4] * s[3] * s[14] - s[12] * s[2] * s[7] + s[12] * s[3] * s[6];
  inv[10] = s[0] * s[5] * s[15] - s[0] * s[7] * s[13] - s[4] * s[1] * s[15] + s[4] * s[3] * s[13] + s[12] * s[1] * s[7] - s[12] * s[3] * s[5];
  inv[14] = -s[0] * s[5] * s[14] + s[0] * s[6] * s[13] + s[4] * s[1] * s[14] - s[4] * s[2] * s[13] - s[12] * s[1] * s[6] + s[12] * s[2] * s[5];
  inv[3] = -s[1] * s[6] * s[11] + s[1] * s[7] * s[10] + s[5] * s[2] * s[11] - s[5] * s[3] * s[10] - s[9] * s[2] * s[7] + s[9] * s[3] * s[6];
  inv[7] = s[0] * s[6] * s[11] - s[0] * s[7] * s[10] - s[4] * s[2] * s[11] + s[4] * s[3] * s[10] + s[8] * s[2] * s[7] - s[8] * s[3] * s[6];
  inv[11] = -s[0] * s[5] * s[11] + s[0] * s[7] * s[9] + s[4] * s[1] * s[11] - s[4] * s[3] * s[9] - s[8] * s[1] * s[7] + s[8] * s[3] * s[5];
  inv[15] = s[0] * s[5] * s[10] - s[0] * s[6] * s[9] - s[4] * s[1] * s[10] + s[4] * s[2] * s[9] + s[8] * s[1] * s[6] - s[8] * s[2] * s[5];
  // Laplace expansion along the first row, reusing inv[0], inv[4], inv[8] and inv[12], which are
  // the cofactors of that row.
  T det = s[0] * inv[0] + s[1] * inv[4] + s[2] * inv[8] + s[3] * inv[12];
  // The bound is absolute, not scaled to the matrix: a uniform scale by 0.003 has determinant
  // 2.7e-8 and is rejected.
  if (det > static_cast<T>(-1e-7) && det < static_cast<T>(1e-7)) return -1;
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = inv[i] / det;
  return 0;
}

double ResolveAspect(double aspect) {
  if (aspect >= 0) return aspect;
  if (defaultAspectWidth != 0 && defaultAspectHeight != 0) return static_cast<double>(defaultAspectHeight) / defaultAspectWidth;
  return 0.75;
}

}  // namespace

int InitIdentityMatrix(FMATRIX4* out) { Identity(out); return 0; }
int InitIdentityMatrixD(DMATRIX4* out) { Identity(out); return 0; }

int MatrixDToF(FMATRIX4* out, const DMATRIX4* in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(in->m[r][c]);
  return 0;
}

int MatrixFToD(DMATRIX4* out, const FMATRIX4* in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = in->m[r][c];
  return 0;
}

// A null out skips the product and still returns 0.
int MatrixProduct4F(FMATRIX4* out, const FMATRIX4* a, const FMATRIX4* b) {
  if (out) Product(out, a, b);
  return 0;
}

int MatrixProduct4D(DMATRIX4* out, const DMATRIX4* a, const DMATRIX4* b) {
  if (out) Product(out, a, b);
  return 0;
}

int MatrixTranspose4F(FMATRIX4* out, const FMATRIX4* in) {
  // The temporary lets out be the same matrix as in.
  FMATRIX4 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = in->m[c][r];
  *out = t;
  return 0;
}

int MatrixInverse4F(FMATRIX4* out, const FMATRIX4* in) { return Inverse<FMATRIX4, float>(out, in); }
int MatrixInverse4D(DMATRIX4* out, const DMATRIX4* in) { return Inverse<DMATRIX4, double>(out, in); }

// Left-handed view matrix: z points from eye to target, the axes become columns of the rotation
// part, and the fourth row holds minus each axis dotted with eye, so eye maps to the origin.
int BuildLookAtMatrixD(DMATRIX4* out, const DVECTOR3* eye, const DVECTOR3* target, const DVECTOR3* up) {
  DVECTOR3 z, x, y;
  SubtractVector3D(&z, target, eye);
  CrossProduct3D(&x, up, &z);
  // y comes from unnormalised x and z; normalising afterwards changes only its length.
  CrossProduct3D(&y, &z, &x);
  NormalizeVector3D(&x, &x);
  NormalizeVector3D(&y, &y);
  NormalizeVector3D(&z, &z);
  auto dot = [](const DVECTOR3& a, const DVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  *out = DMATRIX4{{{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0},
                   {-dot(x, *eye), -dot(y, *eye), -dot(z, *eye), 1}}};
  return 0;
}

int BuildPerspectiveFovMatrixD(DMATRIX4* out, double fov, double nearZ, double farZ, double aspect) {
  // yScale is cot(fov/2); for fov = pi/2, s = c ≈ 0.7071, so yScale = 1 and xScale equals the
  // aspect.
  double s = std::sin(fov * 0.5), c = std::cos(fov * 0.5);
  // Rejects equal near and far planes and a fov whose half-angle sine is near 0, where the
  // divisions below would blow up.
  if (std::fabs(farZ - nearZ) < 1e-4 || std::fabs(s) < 1e-4) return -1;
  double yScale = c / s, xScale = ResolveAspect(aspect) * yScale, q = farZ / (farZ - nearZ);
  *out = DMATRIX4{};
  out->m[0][0] = xScale;
  out->m[1][1] = yScale;
  // With m[2][3] = 1, w receives view z, and z' = q(z - nearZ); after the divide nearZ maps to 0
  // and farZ to 1, e.g. near 1, far 11: q = 1.1, z = 11 gives 1.1 * 10 / 11 = 1.
  out->m[2][2] = q;
  out->m[2][3] = 1;
  out->m[3][2] = -nearZ * q;
  return 0;
}

int BuildOrthoMatrixD(DMATRIX4* out, double size, double nearZ, double farZ, double aspect) {
  if (std::fabs(nearZ - farZ) < 1e-4) return -1;
  aspect = ResolveAspect(aspect);
  *out = DMATRIX4{};
  // size is the full view height and size/aspect the width: size 10, aspect 0.75 gives m00 = 0.15
  // and m11 = 0.2; depth maps nearZ to 0 and farZ to 1.
  out->m[0][0] = 2 / (size / aspect);
  out->m[1][1] = 2 / size;
  out->m[2][2] = 1 / (farZ - nearZ);
  out->m[3][2] = nearZ / (nearZ - farZ);
  out->m[3][3] = 1;
  return 0;
}

int BuildViewportMatrixD(DMATRIX4* out, double cx, double cy, double width, double height) {
  *out = DMATRIX4{};
  // With width 640 and cx 320, clip x = -1 lands on 0 and x = 1 on 640; the negated height sends
  // clip y = 1 to cy - height/2.
  out->m[0][0] = width * 0.5;
  out->m[1][1] = -height * 0.5;
  out->m[2][2] = 1;
  out->m[3][3] = 1;
  out->m[3][0] = cx;
  out->m[3][1] = cy;
  return 0;
}

int BuildPlaneFromPointNormalD(DPLANE* out, const DVECTOR3* point, const DVECTOR3* normal) {
  double len2 = normal->x * normal->x + normal->y * normal->y + normal->z * normal->z;
  // A normal shorter than about 3.2e-5 yields the plane (-1, -1, -1, -1) while still returning 0.
  if (len2 < 1e-9) {
    *out = DPLANE{-1, -1, -1, -1};
    return 0;
  }
  double len = std::sqrt(len2);
  DVECTOR3 n{normal->x / len, normal->y / len, normal->z / len};
  *out = DPLANE{n.x, n.y, n.z, -(n.x * point->x + n.y * point->y + n.z * point->z)};
  return 0;
}

int SetDefaultAspectSize(int width, int height) {
  defaultAspectWidth = width;
  defaultAspectHeight = height;
  return height;
}

int ApplyMatrixToPoint(FVECTOR3* out, const FVECTOR3* in, const FMATRIX4* m) {
  // Copying in first lets out alias it; the point is a row vector with w taken as 1, so the fourth
  // row adds translation, and no divide by w follows.
  FVECTOR3 v = *in;
  for (int c = 0; c < 3; ++c) (&out->x)[c] = v.x * m->m[0][c] + v.y * m->m[1][c] + v.z * m->m[2][c] + m->m[3][c];
  return 0;
}

int ApplyMatrixToDirection(FVECTOR3* out, const FVECTOR3* in, const FMATRIX4* m) {
  FVECTOR3 v = *in;
  // The fourth row is left out, as for w = 0, so translation does not move a direction.
  for (int c = 0; c < 3; ++c) (&out->x)[c] = v.x * m->m[0][c] + v.y * m->m[1][c] + v.z * m->m[2][c];
  return 0;
}

int ApplyMatrixToVector4D(DVECTOR3* out, double* outW, const DVECTOR3* in, double inW, const DMATRIX4* m) {
  double v[4] = {in->x, in->y, in->z, inW}, r[4];
  // Full row-vector product with the given w; no perspective divide is done, and r[3] goes to outW
  // only when outW is non-null.
  for (int c = 0; c < 4; ++c) r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
  *out = DVECTOR3{r[0], r[1], r[2]};
  if (outW) *outW = r[3];
  return 0;
}

float VectorLength(float x, float y, float z) {
  float len2 = x * x + y * y + z * z;
  // A squared length under 1e-7, about 3.2e-4 in length, is reported as 0.
  return len2 < 1e-7f ? 0.0f : std::sqrt(len2);
}

int VectorNormalizeF(FVECTOR3* out, float x, float y, float z) {
  float len2 = x * x + y * y + z * z;
  // Same threshold as VectorLength; a short input yields (-1, -1, -1) and returns 0.
  if (len2 < 1e-7f) {
    *out = FVECTOR3{-1, -1, -1};
    return 0;
  }
  float len = std::sqrt(len2);
  *out = FVECTOR3{x / len, y / len, z / len};
  return 0;
}

float VectorDotF(const FVECTOR3* a, const FVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

int NormalizeVector3D(DVECTOR3* out, const DVECTOR3* in) {
  double len = std::sqrt(in->x * in->x + in->y * in->y + in->z * in->z);
  *out = DVECTOR3{in->x / len, in->y / len, in->z / len};
  return 0;
}

int CrossProduct3D(DVECTOR3* out, const DVECTOR3* a, const DVECTOR3* b) {
  *out = DVECTOR3{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return 0;
}

int SubtractVector3D(DVECTOR3* out, const DVECTOR3* a, const DVECTOR3* b) {
  *out = DVECTOR3{a->x - b->x, a->y - b->y, a->z - b->z};
  return 0;
}

FMATRIX3X4T* Matrix3x4DToF(FMATRIX3X4T* out, const DMATRIX3X4T* in) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(in->m[r][c]);
  return out;
}

// Row i of out is column i of in over all four rows; the fourth column, (0, 0, 0, 1) for an affine
// matrix, is dropped.
DMATRIX3X4T* MatrixDToShaderRows3x4(DMATRIX3X4T* out, const DMATRIX4* in) {
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 4; ++r) out->m[i][r] = in->m[r][i];
  return out;
}

int Matrix3x4FToMatrix4F(FMATRIX4* out, const FMATRIX3X4T* in) {
  for (int r = 0; r < 4; ++r) {
    // Reverses the transposition; the fourth column is rebuilt as (0, 0, 0, 1) whatever it was
    // before packing.
    for (int c = 0; c < 3; ++c) out->m[r][c] = in->m[c][r];
    out->m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return 0;
}

int Matrix3x4ToMatrix4F(FMATRIX4* out, const void* in) {
  // in points at a DMATRIX3X4T when the flag is set and an FMATRIX3X4T otherwise; doubles are
  // narrowed into the temporary f first.
  if (!DrawSettings.doublePrecisionModelMatrices) return Matrix3x4FToMatrix4F(out, static_cast<const FMATRIX3X4T*>(in));
  FMATRIX3X4T f;
  Matrix3x4DToF(&f, static_cast<const DMATRIX3X4T*>(in));
  return Matrix3x4FToMatrix4F(out, &f);
}

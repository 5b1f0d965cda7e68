// The records behind the "ModelBase" (type 13) and "Model" (type 14) handles. A base holds the data of one loaded
// model, shared by every model made from it; a model is one drawable instance with its own frames, meshes, draw
// state, animations, physics and per-instance buffers. Pointer members are real pointers (never 32-bit words);
// the drawing code adds the fields only it uses.
#pragma once

#include "library/core/handle.h"

#include <cstdint>

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;
class btCollisionShape;
class btRigidBody;
class btTypedConstraint;
struct ID3D11Buffer;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;

struct MDL_MODEL;
struct MDL_MODEL_BASE;
struct MDL_FRAME;
struct MDL_MESH;
struct MDL_MATERIAL;
struct MDL_FRAME_BASE;
struct MDL_MESH_BASE;
struct MDL_MATERIAL_BASE;
struct MDL_TRIANGLE_LIST_BASE;
struct MDL_VERTEX_BUFFER;

// The change bits of one node (frame or mesh). The mask words cover the node's own bit and the bits of every
// node below it, applied from the referenced word on; a node without mask words covers its own bit only.
struct MDL_CHANGE_DESC {
  uint32_t reserved;
  const uint32_t* maskWords;  // null when the node covers its own bit only
  int maskWordCount;
  uint32_t ownBit;            // a word with exactly the node's bit set
};

struct MDL_CHANGE_REF {
  const MDL_CHANGE_DESC* desc;
  uint32_t* word;  // the change word that holds the node's own bit
};

// Visibility, colour scale (four RGBA colours) and opacity of a model, frame or mesh.
struct MDL_DRAW_STATE {
  uint8_t visible;
  uint8_t colorScaleSet;
  float colorScale[16];
  float opacity;
};

// A block whose header starts a chain of sub-blocks; each sub-block links the next through its fourth word.
struct MDL_CHAIN_LINK {
  void* words[3];
  MDL_CHAIN_LINK* next;
};
struct MDL_CHAIN_BLOCK {
  MDL_CHAIN_LINK* first;
};

// The Bullet Physics objects of one model's world; the dynamics world uses the other five, so it goes before
// the solver, the broadphase, the dispatcher and the configuration.
struct MDL_PHYSICS_WORLD {
  btDefaultCollisionConfiguration* collisionConfiguration;
  btCollisionDispatcher* dispatcher;
  btBroadphaseInterface* broadphase;
  btConstraintSolver* solver;
  btDiscreteDynamicsWorld* dynamicsWorld;
  btOverlapFilterCallback* filterCallback;
};

// One rigid body of a model: its collision shape is owned here unless the keep flag is set; the body (with its
// motion state) and its constraint belong to the world.
struct MDL_RIGID_BODY {
  int keep;
  btCollisionShape* shape;
  btRigidBody* body;
  void* link;
};

struct MDL_JOINT {
  int keep;
  btTypedConstraint* constraint;
};

// What an attached animation drives: the frame index of each target, -1 for a target that drives no frame.
struct MDL_ANIM_TARGET {
  int frameIndex;
};
struct MDL_ANIM_SOURCE {
  int targetCount;
};
// The block of an attachment: allocated in one piece with its target array behind it.
struct MDL_ANIM_ATTACHMENT {
  const MDL_ANIM_SOURCE* source;
  MDL_ANIM_TARGET* targets;
};
struct MDL_ANIM_SLOT {
  uint8_t inUse;
  uint8_t excludeFromShapes;
  MDL_ANIM_ATTACHMENT* block;
};
// One frame's link to one attachment slot.
struct MDL_ANIM_LINK {
  uint8_t active;
  float blendRate;
  void* animation;
  const float* shapeRates;  // the attached animation's rate of each shape of the frame; null drives none
};

// Shapes (morph targets). An offset record moves one mesh vertex; a shape lists its offsets per mesh.
struct MDL_SHAPE_OFFSET {
  int meshVertex;
  float position[3];
  float normal[3];
};
struct MDL_SHAPE_MESH {
  const MDL_MESH_BASE* mesh;
  int offsetCount;
  const MDL_SHAPE_OFFSET* offsets;
};
struct MDL_SHAPE_BASE {
  int meshCount;
  const MDL_SHAPE_MESH* meshes;
};
// A frame's state of one of its shapes: mode 0 adds the attached animations' rates to its own, 1 uses its own.
struct MDL_SHAPE_STATE {
  const MDL_SHAPE_BASE* base;
  int mode;
  float rate;
};
// A mesh vertex as the shapes leave it.
struct MDL_SHAPE_VERTEX {
  float position[3];
  float normal[3];
};

struct MDL_FRAME {
  MDL_MODEL* model;
  const MDL_FRAME_BASE* base;
  MDL_FRAME* parent;
  MDL_FRAME* firstChild;
  MDL_FRAME* nextSibling;
  MDL_CHANGE_REF matrixChange;
  float localWorldMatrix[3][4];
  uint8_t matrixCopyValid;
  float matrixCopy[4][4];
  float** boneMatrices;
  uint8_t derivedBufferFlags[4];
  void* derivedBuffers[4];
  MDL_CHAIN_BLOCK* chainedBlock;
  MDL_MESH* meshes;
  MDL_SHAPE_STATE* shapeStates;  // shapeCount of the frame base
  uint8_t shapeRefresh;
  MDL_CHANGE_REF drawStateChange;
  MDL_DRAW_STATE drawState;
  MDL_DRAW_STATE effectiveDrawState;
};

struct MDL_TRIANGLE_LIST {
  MDL_MESH* mesh;
  void* positions;  // this instance's copy of the list's source position records
  // Direct3D 9: the shape vertex buffer. Direct3D 11: a system-memory copy and the vertex buffer.
  IDirect3DVertexBuffer9* d3d9VertexBuffer;
  void* d3d11Positions;
  ID3D11Buffer* d3d11VertexBuffer;
};

struct MDL_MESH {
  MDL_FRAME* frame;
  const MDL_MESH_BASE* base;
  MDL_MATERIAL* material;
  MDL_CHANGE_REF change;
  MDL_DRAW_STATE drawState;
  MDL_DRAW_STATE effectiveDrawState;
  uint8_t semiTransparentKnown;
  uint8_t semiTransparent;
  MDL_SHAPE_VERTEX* shapeVertices;  // one per mesh vertex
  MDL_TRIANGLE_LIST* triangleLists;
  int blendModeOverride;
  int blendParamOverride;
  uint8_t derivedBufferFlags[2];
  void* derivedBuffers[2];
  MDL_CHAIN_BLOCK* chainedBlock;
};

struct MDL_MATERIAL {
  const MDL_MATERIAL_BASE* base;
  float diffuseAlpha;  // the alpha of the diffuse colour
  int diffuseTextureFlag;
  int diffuseTextureIndex;
  float outlineWidth, outlineMinWidth, outlineColor[4];
  int blendMode, blendParam;
  // The colours the renderers light with (diffuse red, green, blue; alpha is diffuseAlpha), the power of the
  // specular highlight, whether the material asks for specular, its cull mode and its additive colour (0-255).
  float diffuse[3], ambient[4], specular[4], emissive[4];
  float power;
  int specularOn;
  int cullMode;
  int additiveColor[3];
  int alphaSetting;  // the outline's alpha (0-255), -1 for the material's own
  int alphaTestFunc;  // the alpha test's comparison (1 never .. 8 always); any other value tests nothing
  int alphaTestRef;   // 0-255
  // The toon values the toon pixel shaders read, the texture scale and the texture-coordinate matrix (its first
  // two columns, u and v as dot products with (u, v, 1, 0)); unset columns transform nothing.
  float toonValues[2][4];
  float textureScale;
  int texCoordColumnsSet;
  float texCoordColumns[2][4];
};

struct MDL_MATERIAL_BASE {
  int type;  // 1 and 2 are toon types, drawn with an outline
  int normalMapTexture;  // the base texture of the normal map, -1 for none
  // Further maps, each a texture of the base or -1 for none: the specular map, the sphere (environment) map and
  // the second texture layer laid over the first. The toon gradations take a texture of the base, or a built-in
  // graph by its toon index (-1 the default toon texture, -2 the gradation graph).
  int specularMapTexture = -1;
  int sphereMapTexture = -1;
  int secondTexture = -1;
  // How the sphere map meets the lit colour: 0 multiplies it, 1 adds to it. How the second layer (read at the
  // second texture-coordinate set) meets the first texture: 0 laid over it by the layer's alpha, 1 multiplies it,
  // 2 adds to it. Other values take 0.
  int sphereMapMode = 0;
  int secondTextureBlend = 0;
  int toonDiffuseGradation = -1;
  int toonSpecularGradation = -2;
};

struct MDL_TEXTURE_BASE;

struct MDL_TEXTURE {
  const MDL_TEXTURE_BASE* base;
  void* ownedBuffers[6];
  int ownGraphTranslucent;
  int ownGraphLoaded;
  int ownGraph;
  int userGraphSet;
  int userGraph;
  int userGraphTranslucent;
};

struct MDL_TEXTURE_BASE {
  int ownsImages;
  void* images[2];
  int pairAFlag;
  void* pairA[2];
  void* bufferA;
  int pairBFlag;
  void* pairB[2];
  void* bufferB;
  int translucent;
  int graph;
  int secondImage;
  int secondImageTranslucent;
};

struct MDL_FRAME_BASE {
  float boundsMin[3], boundsMax[3];
  int skipCulling;
  int meshCount;
  MDL_MESH_BASE* meshes;
  int boneMatrixCount;
  int positionRecordSize;
  void* positions;
  int normalsOwned;
  void* normals;  // 36 bytes per entry: normal, tangent, binormal
  int shapeCount;
};

struct MDL_MESH_BASE {
  MDL_FRAME_BASE* frame;
  MDL_MATERIAL_BASE* material;
  int vertexColor;
  int translucentVertexColor;
  int triangleListCount;
  MDL_TRIANGLE_LIST_BASE* triangleLists;
  uint8_t shapeData;
  uint8_t drawLate;
  int texCoordSetCount;
  int vertexCount;
  int vertexSize;
  int verticesOwned;
  void* vertices;
};

struct MDL_TRIANGLE_LIST_BASE {
  MDL_MESH_BASE* mesh;
  uint16_t vertexType;  // 0 rigid, 1 up to 4 bones, 2 up to 8 bones, 3 free bones
  uint16_t freeBoneSourceSize;
  uint16_t fixedFunctionVertexSize;
  int vertexCount;
  int maxBonesPerVertex;
  int boneCount;
  int* bones;
  int vertexTableOwned;
  int* vertexTable;       // list vertex to mesh vertex
  void* systemCopies[2];  // Direct3D 9 only: the fixed-function and outline copies
  int sourcePositionsOwned;
  void* sourcePositions;
  int indexCount, outlineIndexCount;
  uint16_t* indices;
  uint16_t* outlineIndices;
  int packedInstancesPerDraw;
  MDL_VERTEX_BUFFER* vertexBuffer;
  int baseVertex;
  int firstIndex;
  int firstOutlineIndex;
  uint8_t skinnedThisDraw;     // a free-bone list already skinned in the current mesh draw
  uint8_t boneOverflowLogged;  // the list has more bones than a draw call holds, and that was logged
};

// The source position records of a triangle list base, in arrays aligned to 16 bytes, by vertex type; bone
// numbers index the list's bone list. Free-bone records (type 3) start with the position and are
// freeBoneSourceSize bytes long.
struct MDL_POSITION_RIGID {
  float position[4];
  float normal[4];
};
struct MDL_POSITION_SKIN4 {
  float weights[4];
  float position[4];
  float normal[3];
  uint8_t bones[4];
};
struct MDL_POSITION_SKIN8 {
  float weights[8];
  float normal[3];
  uint8_t bones[4];
  float position[3];
  uint8_t bones2[4];
};

// The head of a mesh vertex record (vertexSize bytes each); its texture-coordinate sets (u, v) follow.
struct MDL_MESH_VERTEX {
  int positionIndex;
  int normalIndex;
  uint8_t diffuse[4];  // blue, green, red, alpha
  uint8_t specular[4];
  uint32_t reserved;
};

// One shared vertex and index buffer of a base; the records of one format kind form a chain. The counts are
// what was placed so far (the next base vertex and first index); the data pointers are where the fill writes:
// the locked Direct3D 9 buffers, or tracked system copies under Direct3D 11.
struct MDL_VERTEX_BUFFER {
  int vertexCount;
  int indexCount;
  void* vertexData;
  void* indexData;
  int stride;
  MDL_VERTEX_BUFFER* previous;
  uint32_t d3d9Fvf;
  IDirect3DVertexBuffer9* d3d9VertexBuffer;
  IDirect3DIndexBuffer9* d3d9IndexBuffer;
  ID3D11Buffer* d3d11VertexBuffer;
  ID3D11Buffer* d3d11IndexBuffer;
  MDL_VERTEX_BUFFER* next;
};

inline constexpr int MDL_VERTEX_BUFFER_KINDS = 54;

struct MDL_SHAPE {
  int ownsBlock;
  void* block;
};

struct MDL_BASE_EXTRA {
  int ownsBlocks;
  void* blocks[2];
};

// A block the base owns, chained through its third word.
struct MDL_BASE_OWNED_BLOCK {
  void* words[2];
  MDL_BASE_OWNED_BLOCK* next;
};

struct MDL_MODEL_BASE {
  HANDLE_COMMON_HEAD head;
  void* ownedBlock;
  int modelCount;
  MDL_MODEL* lastModel;
  MDL_MODEL* firstModel;
  int packedDraw;
  int packedMatrixCount;
  // The base's textures carry premultiplied colour: the blend modes that scale the source by its alpha use 1.
  uint8_t premultipliedTextures;
  int sortByMaterial;
  int referenceCount;  // 1 for the base handle while it stands, plus 1 per model
  // Set once a delete request has dropped the handle's own reference: a second request is refused, and the
  // record goes when the last model goes.
  int handleReferenceDropped;
  int frameCount;
  MDL_FRAME_BASE* frames;
  MDL_MATERIAL_BASE* materials;
  int textureCount;
  MDL_TEXTURE_BASE* textures;
  int texturesAllocatedAlone;
  int meshCount;
  MDL_MESH_BASE* meshes;
  int packedMatrixSlotOfFrame0;
  int shapeCount;
  MDL_SHAPE* shapes;
  int rigidBodyCount;
  int jointCount;
  int triangleListCount;
  MDL_TRIANGLE_LIST_BASE* triangleLists;
  void* workBuffer;
  int workBufferWords[9];
  int extraCount;
  MDL_BASE_EXTRA* extras;
  int vertexBufferTotal;
  int vertexBuffersReady;
  int vertexBufferCounts[MDL_VERTEX_BUFFER_KINDS];
  MDL_VERTEX_BUFFER* firstVertexBuffers[MDL_VERTEX_BUFFER_KINDS];
  MDL_VERTEX_BUFFER* lastVertexBuffers[MDL_VERTEX_BUFFER_KINDS];
  int lastSetupArgument;
  MDL_BASE_OWNED_BLOCK* ownedChain;
};

struct MDL_MODEL {
  HANDLE_COMMON_HEAD head;
  void* ownedBlock;
  MDL_MODEL* previous;
  MDL_MODEL* next;
  int baseHandle;
  MDL_MODEL_BASE* base;
  uint32_t* changeWords;
  int changeWordsBytes;
  MDL_FRAME* frames;
  void* boneMatrices;  // 96-byte entries, a float 3x4 matrix first
  int packedInstanceCount;
  void* packedMatrices;
  uint8_t shapeRefresh;
  uint8_t shapesOff;
  MDL_RIGID_BODY* rigidBodies;
  MDL_JOINT* joints;
  MDL_TRIANGLE_LIST* triangleLists;
  MDL_MESH* meshes;
  MDL_TEXTURE* textures;
  int texturesAllocatedAlone;
  uint8_t derivedBufferFlags[4];
  void* derivedBuffers[4];
  MDL_CHAIN_BLOCK* chainedBlock;
  int animationsInUse;
  int animationSlotCount;
  MDL_ANIM_SLOT* animationSlots;
  MDL_ANIM_LINK* animationLinks;  // frame count x slot count, frame by frame
  MDL_DRAW_STATE drawState;
  uint8_t multiplyColorByAlpha;
  int meshPassSuppressed;
  int noOutline;
  int noOutlineInUserShader;
  int depthTest;
  int depthWrite;
  int depthFunc;
  int depthBias;
  uint8_t wireframe;
  int maxAnisotropy;
  MDL_PHYSICS_WORLD physics;
};

// A free-bone source record (freeBoneSourceSize bytes): position, normal, the number of bones that move the
// vertex, then that many (bone, weight) pairs; the bone indexes the list's bone list.
struct MDL_FREE_BONE_WEIGHT {
  int bone;
  float weight;
};
struct MDL_FREE_BONE_HEAD {
  float position[3];
  float normal[3];
  int boneCount;
};

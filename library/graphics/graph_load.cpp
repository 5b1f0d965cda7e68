/*
 * Turns image sources into graph handles: a narrow or wide file name, an encoded image in memory
 * with an optional separate alpha image, or already decoded BASEIMAGEs. It can make new handles or
 * refill existing ones, and it can cut one image into a grid of derived graphs. Most entry points
 * fill a GRAPH_LOAD_JOB and pass it to Graphics_RunGraphLoad or Graphics_RunDivGraphLoad, which
 * reserve handles and then either run the job at once or copy it into an async queue item whose
 * body rebuilds the job and runs the same load function. A load decodes the source, may turn a key
 * colour into alpha, sets up the graph, transfers the pixels and records restore data; a file that
 * does not decode as an image is offered to the movie module. GraphLoadSettings supplies defaults
 * to every freshly initialised parameter block, and a white graph and a noise graph are built on
 * demand and cached.
 */
#include "library/graphics/graph_load.h"

#include "library/core/async_load.h"
#include "library/core/char_code.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_path.h"
#include "library/file/file_system.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/graph_movie_calls.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/pixel_format.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <cstring>
#include <vector>

// Process-wide defaults; Graphics_InitGraphLoadParam copies four of its flags into each new block,
// so a change only affects parameters initialised afterwards.
GRAPH_LOAD_SETTINGS GraphLoadSettings{};

// The sense is inverted: a nonzero flag applies the transparent colour (transparentColorNotApplied
// becomes 0), and zero stops applying it. The return value is always 0.
int SetGraphLoadOption1(int flag) {
  GraphLoadSettings.transparentColorNotApplied = flag ? 0 : 1;
  return 0;
}

// Zeroes the whole block, then fills image-decode, movie and graph-create defaults, then copies
// the global flags. Callers must run this before changing a param, because the WithParam functions
// copy the block exactly as given.
void Graphics_InitGraphLoadParam(GRAPH_LOAD_PARAM* p) {
  *p = GRAPH_LOAD_PARAM{};
  InitLoadImageParams(&p->imageParams, 0);
  // The movie module's current open settings; all 0 while it does not run.
  if (GraphMovieCalls.initMovieOpenParam) GraphMovieCalls.initMovieOpenParam(p->movieOpenParam);
  Graphics_InitGraphCreateParam(&p->createParam);
  p->transparentColorNotApplied = GraphLoadSettings.transparentColorNotApplied;
  p->convertTransparentColorToAlpha = GraphLoadSettings.convertTransparentColorToAlpha;
  p->transparentColorFromTopLeft = GraphLoadSettings.transparentColorFromTopLeft;
  p->keepNoRestoreData = GraphLoadSettings.keepNoRestoreData;
}

// When the narrow and wide encodings are the same, the input pointer itself is returned,
// reinterpreted and not copied. Otherwise the name is converted into local if the converted size
// fits localBytes, or else into a TrackedAlloc buffer that the caller must TrackedFree through
// *allocated. nullptr means that allocation failed.
const char16_t* Graphics_WidenFileName(const char* name, char16_t* local, size_t localBytes, char16_t** allocated) {
  *allocated = nullptr;
  const int narrow = GetNarrowTextEncoding(), wide = GetWideTextEncoding();
  if (narrow == wide) return reinterpret_cast<const char16_t*>(name);
  // The converted length decides, not the narrow one: one narrow byte may widen to two or four bytes.
  const int needed = TranscodeString(name, -1, narrow, nullptr, 0, wide);
  if (needed > 0 && static_cast<size_t>(needed) <= localBytes) {
    TranscodeString(name, -1, narrow, local, static_cast<int>(localBytes), wide);
    return local;
  }
  // If the size query fails (needed <= 0), four bytes per narrow byte are assumed, plus a 32-byte
  // margin; a 10-byte name then gets 10*4+32 = 72 bytes.
  const size_t bytes = (needed > 0 ? static_cast<size_t>(needed) : std::strlen(name) * 4) + 32;
  *allocated = static_cast<char16_t*>(TrackedAlloc(bytes, __FILE__, __LINE__));
  if (!*allocated) return nullptr;
  TranscodeString(name, -1, narrow, *allocated, static_cast<int>(bytes), wide);
  return *allocated;
}

namespace {

// 256 char16_t on the stack; longer converted names go to the heap instead.
constexpr size_t kNameBufferBytes = 512;

// Calls f with the wide form of name and frees any heap buffer afterwards, so the wide pointer is
// only valid inside f. Returns -1 without calling f when no conversion storage could be had.
template <typename F>
int WithWideName(const char* name, F f) {
  char16_t local[kNameBufferBytes / sizeof(char16_t)];
  char16_t* allocated = nullptr;
  const char16_t* wide = Graphics_WidenFileName(name, local, sizeof local, &allocated);
  if (!wide) return -1;
  const int result = f(wide);
  if (allocated) TrackedFree(allocated);
  return result;
}

// A job with default parameters and both handle fields at -1, meaning no handle yet; recreate, the
// sources and the division fields stay zero.
GRAPH_LOAD_JOB NewJob() {
  GRAPH_LOAD_JOB job{};
  Graphics_InitGraphLoadParam(&job.param);
  job.handle = -1;
  job.baseHandle = -1;
  return job;
}

// Logs the resolved full path when it can be had, otherwise the name as given, with empty text for
// null.
void LogFileMessage(const char16_t* format, const char16_t* name) {
  char16_t full[2048];
  if (!name || ConvertToFullPath(name, full, sizeof full, nullptr) < 0) {
    LogWriteFormatUTF16LE(format, name ? name : u"");
  } else {
    LogWriteFormatUTF16LE(format, full);
  }
}

// Matches a 1-byte plain format with 0xFF0000/0xFF00/0xFF masks; Graphics_SetupGraphForImage uses
// this test to choose an 8-bit palette graph.
bool IsPaletteImage(const BASEIMAGE& image) {
  const PIXELFORMAT& f = image.format;
  return f.kind == PIXEL_KIND_PLAIN && f.bytesPerPixel == 1 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 &&
         f.blueMask == 0xFF;
}

}  // namespace

// flag is inverted into textureFlag: 0 becomes 1, and any nonzero value becomes 0.
int LoadGraphFromFile(const char* name, int flag) { return LoadGraphFromFileWithFlags(name, !flag, 0, 0); }

// A null name fails with -1 before any conversion is tried.
int LoadGraphFromFileWithFlags(const char* name, int textureFlag, int mirror, int movieOption) {
  if (!name) return -1;
  return WithWideName(name, [&](const char16_t* wide) {
    return LoadGraphFromWideFile(wide, textureFlag, mirror, movieOption);
  });
}

// Follows the global async switch, so the returned handle may still have its load queued; -1 on
// failure.
int LoadGraphFromWideFile(const char16_t* name, int textureFlag, int mirror, int movieOption) {
  if (!name) return -1;
  GRAPH_LOAD_JOB job = NewJob();
  job.fileName = name;
  job.textureFlag = textureFlag;
  job.mirror = mirror;
  job.movieOption = movieOption;
  return Graphics_RunGraphLoad(&job, GetASyncLoadSwitch(), nullptr);
}

// Sets blendImage for this one load only and restores the previous value whether or not the load
// succeeds.
int LoadGraphForBlendDraw(const char* name) {
  const int kept = GraphCreateSettings.blendImage;
  GraphCreateSettings.blendImage = 1;
  const int handle = LoadGraphFromFileWithFlags(name, 1, 0, 0);
  GraphCreateSettings.blendImage = kept;
  return handle;
}

int RefillGraphFromFile(const char* name, int handle, int mirror) {
  if (!name) return -1;
  return WithWideName(name, [&](const char16_t* wide) { return RefillGraphFromWideFile(wide, handle, mirror); });
}

// Reloads into an existing handle with textureFlag fixed at 1. It returns 0 on success, not the
// handle, and fails while the handle still has pending loads.
int RefillGraphFromWideFile(const char16_t* name, int handle, int mirror) {
  if (!name) return -1;
  GRAPH_LOAD_JOB job = NewJob();
  job.recreate = 1;
  job.handle = handle;
  job.fileName = name;
  job.textureFlag = 1;
  job.mirror = mirror;
  return Graphics_RunGraphLoad(&job, GetASyncLoadSwitch(), nullptr);
}

// Synchronous load with default parameters; when alphaImage is null, alphaSize is ignored.
int MakeGraphFromMemoryImage(const void* image, int32_t size, const void* alphaImage, int32_t alphaSize,
                             int textureFlag, int mirror) {
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  return MakeGraphFromMemoryImageWithParam(&param, 0, -1, image, size, alphaImage, alphaSize, textureFlag, mirror,
                                           0);
}

int RefillGraphFromMemoryImage(const void* image, int32_t size, int handle, const void* alphaImage,
                               int32_t alphaSize, int textureFlag, int mirror) {
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  return MakeGraphFromMemoryImageWithParam(&param, 1, handle, image, size, alphaImage, alphaSize, textureFlag,
                                           mirror, 0);
}

// Rejects a null image or a size of zero or less. handle is used only when recreate is set;
// otherwise a new handle is made. When queued, only the job struct holding these pointers is
// copied, so the memory blocks must outlive the load.
int MakeGraphFromMemoryImageWithParam(const GRAPH_LOAD_PARAM* param, int recreate, int handle, const void* image,
                                      int32_t size, const void* alphaImage, int32_t alphaSize, int textureFlag,
                                      int mirror, int async) {
  if (!image || size <= 0) return -1;
  GRAPH_LOAD_JOB job{};
  job.param = *param;
  job.recreate = recreate;
  job.handle = recreate ? handle : -1;
  job.baseHandle = -1;
  job.memoryImage = image;
  job.memorySize = size;
  job.alphaMemoryImage = alphaImage;
  job.alphaMemorySize = alphaImage ? alphaSize : 0;
  job.textureFlag = textureFlag;
  job.mirror = mirror;
  return Graphics_RunGraphLoad(&job, async, nullptr);
}

// The caller's images are used directly; mirroring flips them in place and flips them back after
// the load.
int MakeGraphFromImageData(BASEIMAGE* image, BASEIMAGE* alphaImage, int textureFlag, int mirror) {
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  return MakeGradationGraphWithParam(&param, 0, -1, image, alphaImage, textureFlag, mirror, 0, nullptr);
}

// textureFlag 1, no alpha image and no mirroring.
int MakeGraphFromImageDataDefault(BASEIMAGE* image) { return MakeGraphFromImageData(image, nullptr, 1, 0); }

// A non-null asyncContext makes the job run now with that context instead of being queued, and it
// also skips the wait for an active window.
int MakeGradationGraphWithParam(const GRAPH_LOAD_PARAM* param, int recreate, int handle, BASEIMAGE* image,
                                BASEIMAGE* alphaImage, int textureFlag, int mirror, int async, void* asyncContext) {
  if (!image) return -1;
  GRAPH_LOAD_JOB job{};
  job.param = *param;
  job.recreate = recreate;
  job.handle = recreate ? handle : -1;
  job.baseHandle = -1;
  job.baseImage = image;
  job.alphaBaseImage = alphaImage;
  job.textureFlag = textureFlag;
  job.mirror = mirror;
  return Graphics_RunGraphLoad(&job, async, asyncContext);
}

// Skips the job path entirely: no mirroring, no restore data and no queueing. The new handle,
// placed at createAtHandle when that is positive, is deleted again if creation fails.
int MakeGraphFromBaseImages(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                            void* asyncContext) {
  if (!image) return -1;
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  const int handle = HandleNew(GRAPH_HANDLE_TYPE, 0, param.createParam.createAtHandle > 0
                                                         ? param.createParam.createAtHandle
                                                         : -1);
  if (handle < 0) return -1;
  if (Graphics_CreateGraphFromImages(&param, 0, handle, image, alphaImage, textureFlag, asyncContext) < 0) {
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

namespace {

// The graph handle type's lock, held while handle records' queueIndex and loadResult change.
LOCK_RECORD* GraphLock() { return &HandleTypeTables[GRAPH_HANDLE_TYPE].lock; }

// Blocks while the main window is inactive, unless its activation is already underway.
void WaitForActiveWindow() {
  if (!IsMainWindowActive() && !MainWindow.activationInProgress) WaitWhileWindowInactive();
}

// The parameter block of a queued job: the job by value, then the full path of its file, then the headers of
// its BASEIMAGEs (their pixels stay the caller's), then the handle values of a divided load.
size_t PutQueuedJob(void* block, const GRAPH_LOAD_JOB* job, const char16_t* fullPath) {
  // offset ends as the total byte count; QueueGraphJob calls this once with a null block to size
  // the item, then again to write it.
  size_t offset = 0;
  ParamBlockPutBytes(block, &offset, job, sizeof(*job));
  ParamBlockPutString(block, &offset, fullPath);
  // A zeroed header is written for a missing image, so that both records are always present and
  // GetQueuedJob can read them in order.
  const BASEIMAGE none{};
  ParamBlockPutBytes(block, &offset, job->baseImage ? job->baseImage : &none, sizeof(BASEIMAGE));
  ParamBlockPutBytes(block, &offset, job->alphaBaseImage ? job->alphaBaseImage : &none, sizeof(BASEIMAGE));
  // The handle count is written only when an array exists, so single-graph jobs carry zero
  // handles.
  const int count = job->handles ? job->divCount : 0;
  ParamBlockPutInt(block, &offset, count);
  if (count > 0) ParamBlockPutBytes(block, &offset, job->handles, sizeof(int) * static_cast<size_t>(count));
  return offset;
}

// Reads a queued job back, re-pointing its file name, BASEIMAGEs and handle array into the block.
void GetQueuedJob(ASYNC_LOAD_ITEM* item, GRAPH_LOAD_JOB* job, BASEIMAGE* images, int** handles) {
  // Fields are read in exactly the order PutQueuedJob wrote them.
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0, size = 0;
  const void* bytes = ParamBlockGetBytes(block, &offset, &size);
  // A record of unexpected size leaves the job as the caller zeroed it.
  if (bytes && size == sizeof(*job)) std::memcpy(job, bytes, sizeof(*job));
  const char16_t* name = ParamBlockGetString(block, &offset);
  // Non-file jobs were queued with an empty path, which becomes null again here, so they keep
  // taking the memory or image branch.
  job->fileName = name && name[0] ? name : nullptr;
  for (int i = 0; i < 2; ++i) {
    bytes = ParamBlockGetBytes(block, &offset, &size);
    if (bytes && size == sizeof(BASEIMAGE)) std::memcpy(&images[i], bytes, sizeof(BASEIMAGE));
  }
  // The stored pointers serve only as presence flags. They are redirected to the local header
  // copies, whose pixel pointers still refer to the original caller's pixels.
  job->baseImage = job->baseImage ? &images[0] : nullptr;
  job->alphaBaseImage = job->alphaBaseImage ? &images[1] : nullptr;
  const int count = ParamBlockGetInt(block, &offset);
  *handles = nullptr;
  // The handle array points into the item's block and is valid only while the item lives.
  if (count > 0) {
    bytes = ParamBlockGetBytes(block, &offset, &size);
    *handles = const_cast<int*>(static_cast<const int*>(bytes));
  }
}

// Queues the job; the item is owned by the pool from then on. 0, or -1 when it could not be queued.
int QueueGraphJob(GRAPH_LOAD_JOB* job, const int* handles, int handleCount, ASyncLoadFunction body) {
  char16_t full[2048] = {};
  // full stays empty for non-file jobs; if the path cannot be resolved, the call fails before
  // anything is allocated.
  if (job->fileName && ConvertToFullPath(job->fileName, full, sizeof full, nullptr) < 0) return -1;
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(PutQueuedJob(nullptr, job, full));
  if (!item) return -1;
  PutQueuedJob(ASyncLoadParamBlock(item), job, full);
  item->loadFunction = body;
  // Counted as pending before the item can run; the type's lock is held until the queue slot is recorded.
  SectionLockEnter(GraphLock(), __FILE__, __LINE__);
  int begun = 0;
  // Marks each handle as having a pending async load, stopping at the first refusal.
  for (; begun < handleCount; ++begun) {
    if (HandleASyncLoadBegin(handles[begun], -1) != 0) break;
  }
  // Ends only the marks that succeeded, then frees the item, which was never queued.
  if (begun < handleCount || QueueASyncLoad(item) != 0) {
    for (int i = 0; i < begun; ++i) HandleASyncLoadEnd(handles[i]);
    SectionLockLeave(GraphLock());
    FreeASyncLoad(item);
    return -1;
  }
  // Each handle records the index of the item that loads it; FinishQueuedHandle resets this to -1.
  for (int i = 0; i < handleCount; ++i) {
    if (auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handles[i]))) {
      g->head.queueIndex = item->queueIndex;
    }
  }
  SectionLockLeave(GraphLock());
  return 0;
}

// Publishes the result and clears the queue index under the lock, then ends the pending mark. For
// new handles a failure deletes the handle afterwards, so a handle returned by an async load can
// become invalid later.
void FinishQueuedHandle(int handle, int result, bool deleteOnFailure) {
  SectionLockEnter(GraphLock(), __FILE__, __LINE__);
  if (auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle))) {
    g->head.loadResult = result;
    g->head.queueIndex = -1;
  }
  SectionLockLeave(GraphLock());
  HandleASyncLoadEnd(handle);
  if (result < 0 && deleteOnFailure) HandleDelete(handle);
}

}  // namespace

// Async body for single graphs: rebuilds the job, runs Graphics_LoadGraphJob with the item as
// asyncContext, and counts the run in GraphJobRunning while it lasts.
void Graphics_LoadGraphJobASync(ASYNC_LOAD_ITEM* item) {
  GRAPH_LOAD_JOB job{};
  BASEIMAGE images[2]{};
  int* handles = nullptr;
  GetQueuedJob(item, &job, images, &handles);
  ++GraphJobRunning;
  const int result = Graphics_LoadGraphJob(&job, item);
  --GraphJobRunning;
  FinishQueuedHandle(job.handle, result, !job.recreate);
}

// The base handle was deleted before queueing, so a fresh one is made here for new jobs. If it
// cannot be made or no handles came through, the result is -1 and every handle is finished as
// failed.
void Graphics_LoadDivGraphJobASync(ASYNC_LOAD_ITEM* item) {
  GRAPH_LOAD_JOB job{};
  BASEIMAGE images[2]{};
  int* handles = nullptr;
  GetQueuedJob(item, &job, images, &handles);
  job.handles = handles;
  if (!job.recreate) job.baseHandle = HandleNew(GRAPH_HANDLE_TYPE, 0, -1);
  ++GraphJobRunning;
  const int result = handles && (job.recreate || job.baseHandle >= 0) ? Graphics_LoadDivGraphJob(&job, item) : -1;
  --GraphJobRunning;
  for (int i = 0; handles && i < job.divCount; ++i) FinishQueuedHandle(handles[i], result, !job.recreate);
}

// For recreate, the handle must exist and have no pending loads; otherwise a new handle is made,
// at createAtHandle when that is positive. The job is queued only when async is asked for and
// there is no context, and it runs now otherwise. Success returns the new handle, or 0 for
// recreate. On failure only a handle made here is deleted.
int Graphics_RunGraphLoad(GRAPH_LOAD_JOB* job, int async, void* asyncContext) {
  if (!asyncContext) WaitForActiveWindow();
  bool created = false;
  if (job->recreate) {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(job->handle, &job->handle);
    if (!g || g->head.pendingLoads > 0) return -1;
  } else {
    const int at = job->param.createParam.createAtHandle;
    job->handle = HandleNew(GRAPH_HANDLE_TYPE, 0, at > 0 ? at : -1);
    if (job->handle < 0) return -1;
    created = true;
  }
  if (async && !asyncContext) {
    if (QueueGraphJob(job, &job->handle, 1, Graphics_LoadGraphJobASync) == 0) return job->recreate ? 0 : job->handle;
  } else if (Graphics_LoadGraphJob(job, asyncContext) == 0) {
    return job->recreate ? 0 : job->handle;
  }
  if (created) {
    HandleDelete(job->handle);
    job->handle = -1;
  }
  return -1;
}

// Returns 0 when colour and alpha images are both present, 1 when there is only colour, and -1
// when nothing was loaded. Decoded images go into owned; caller BASEIMAGEs are used directly. A
// file asks for an alpha file unless noAlphaFile is set, while memory asks only when an alpha
// block was given; a positive decode result leaves the alpha unused.
int Graphics_LoadJobImages(GRAPH_LOAD_JOB* job, BASEIMAGE** images, BASEIMAGE* owned) {
  images[0] = images[1] = nullptr;
  owned[0] = owned[1] = BASEIMAGE{};
  const int noTransparent = job->param.transparentColorNotApplied;
  int result;
  if (job->fileName || job->memoryImage) {
    const bool file = job->fileName != nullptr;
    const bool wantAlpha = file ? !job->param.createParam.noAlphaFile : job->alphaMemoryImage != nullptr;
    result = LoadBaseImageWithAlpha(&job->param.imageParams, job->fileName, job->memoryImage, job->memorySize,
                                    file ? 0 : 1, job->alphaMemoryImage, job->alphaMemorySize,
                                    file ? ALPHA_SOURCE_FILE : ALPHA_SOURCE_MEMORY, &owned[0],
                                    wantAlpha ? &owned[1] : nullptr, job->mirror, noTransparent);
    if (result < 0) return -1;
    images[0] = &owned[0];
    if (result == 0 && wantAlpha) images[1] = &owned[1];
    return images[1] ? 0 : 1;
  }
  if (job->baseImage) {
    images[0] = job->baseImage;
    images[1] = job->alphaBaseImage;
    // Mirroring happens only when mirror is exactly 1 and changes the caller's images in place;
    // Graphics_ReleaseJobImages flips them back.
    if (job->mirror == 1) {
      MirrorBaseImage(images[0]);
      if (images[1]) MirrorBaseImage(images[1]);
    }
    return images[1] ? 0 : 1;
  }
  return -1;
}

void Graphics_ReleaseJobImages(GRAPH_LOAD_JOB* job, BASEIMAGE** images, BASEIMAGE* owned) {
  // Decoded images are released as a pair; caller images are instead mirrored back so their pixels
  // end as they were given.
  if (images[0] == &owned[0]) {
    ReleaseBaseImage(&owned[0]);
    ReleaseBaseImage(&owned[1]);
  } else if (images[0] && job->mirror == 1) {
    MirrorBaseImage(images[0]);
    if (images[1]) MirrorBaseImage(images[1]);
  }
  images[0] = images[1] = nullptr;
}

// On a successful decode: create the graph, record restore data, then release the images. When
// decoding fails, a new file or memory job checks that the file exists and then tries the movie
// module; recreate jobs and BASEIMAGE jobs fail at once.
int Graphics_LoadGraphJob(GRAPH_LOAD_JOB* job, void* asyncContext) {
  BASEIMAGE* images[2];
  BASEIMAGE owned[2];
  if (Graphics_LoadJobImages(job, images, owned) >= 0) {
    int result = Graphics_CreateGraphFromImages(&job->param, job->recreate, job->handle, images[0], images[1],
                                                job->textureFlag, asyncContext);
    if (result == 0) {
      result = Graphics_SetGraphRestoreData(
          job->param.keepNoRestoreData, job->handle, job->fileName, nullptr, nullptr, nullptr, job->memoryImage,
          job->memorySize, job->alphaMemoryImage, job->alphaMemorySize, job->baseImage, job->alphaBaseImage,
          job->mirror, job->param.imageParams.convertPremultipliedAlpha, job->param.transparentColorNotApplied,
          -1, asyncContext);
    }
    Graphics_ReleaseJobImages(job, images, owned);
    return result;
  }
  if (job->recreate || (!job->fileName && !job->memoryImage)) return -1;
  if (job->fileName) {
    // The stream is opened and closed only to tell a missing file apart from an undecodable one.
    void* stream = StreamForward_Open(job->fileName, 0, 1, 0);
    if (!stream) {
      LogFileMessage(u"画像ファイル %s がありません", job->fileName);
      return -1;
    }
    StreamForward_Close(stream);
  }
  // Not an image: perhaps a movie, which the graph then shows.
  if (!GraphMovieCalls.openMovieAsGraph) {
    LogFileMessage(u"Image File Load Error : %s \n", job->fileName);
    return -1;
  }
  if (GraphMovieCalls.openMovieAsGraph(job, job->handle, job->fileName, job->memoryImage, job->memorySize,
                                       job->textureFlag, job->movieOption, asyncContext) != 0) {
    return -1;
  }
  // The movie graph is cleared to zero in all four channels.
  FillGraphWithColor(job->handle, 0, 0, 0, 0);
  return 0;
}

namespace {
int CreateGraphFromPreparedImages(const GRAPH_LOAD_PARAM* param, int recreate, int handle, const BASEIMAGE* image,
                                  const BASEIMAGE* alphaImage, int textureFlag, void* asyncContext);
}  // namespace

// The key colour is converted to alpha only for new graphs, when the option is on and the
// transparent colour is applied. The converted copy is released after creation.
int Graphics_CreateGraphFromImages(const GRAPH_LOAD_PARAM* param, int recreate, int handle, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int textureFlag, void* asyncContext) {
  if (!image) return -1;
  BASEIMAGE keyed{};
  if (!recreate && param->convertTransparentColorToAlpha && !param->transparentColorNotApplied) {
    if (Graphics_ConvertTransparentColorToAlpha(image, param->createParam.transparentColor, &keyed) < 0) return -1;
    image = &keyed;
  }
  const int result = CreateGraphFromPreparedImages(param, recreate, handle, image, alphaImage, textureFlag,
                                                   asyncContext);
  if (keyed.pixels) ReleaseBaseImage(&keyed);
  return result;
}

// out is a new ARGB8 image of the same size, owned by the caller. A pixel whose RGB equals the
// key's low 24 bits gets alpha 0; for example (255,0,255) compares as 0xFF00FF, and the key's top
// byte is ignored. Other pixels keep their own alpha when the source has an alpha channel, and get
// 255 otherwise.
int Graphics_ConvertTransparentColorToAlpha(const BASEIMAGE* image, unsigned transparentColor, BASEIMAGE* out) {
  *out = BASEIMAGE{};
  if (!image || AllocARGB8BaseImage(image->width, image->height, out) < 0) return -1;
  BASEIMAGE source = *image;
  const int w = image->width, h = image->height;
  const bool ownAlpha = image->format.alphaWidth != 0;
  // One flag byte per pixel, sized in size_t so that w*h does not overflow int.
  std::vector<uint8_t> transparent(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0, a = 255;
      GetBaseImagePixel(&source, x, y, &r, &g, &b, &a);
      const bool key = static_cast<unsigned>(r << 16 | g << 8 | b) == (transparentColor & 0xFFFFFF);
      transparent[static_cast<size_t>(y) * w + x] = key ? 1 : 0;
      SetBaseImagePixel(out, x, y, r, g, b, key ? 0 : ownAlpha ? a : 255);
    }
  }
  // Each transparent pixel takes the colour of an opaque neighbour (below wins, then right, left, above), so
  // that filtering does not bleed the key colour into the picture.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Only opaque pixels pass on their colour, so it spreads one pixel deep; a transparent pixel
      // with no opaque neighbour keeps the key colour at alpha 0.
      if (transparent[static_cast<size_t>(y) * w + x]) continue;
      int r = 0, g = 0, b = 0, a = 0;
      GetBaseImagePixel(out, x, y, &r, &g, &b, &a);
      const int neighbours[4][2] = {{x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
        if (transparent[static_cast<size_t>(n[1]) * w + n[0]]) SetBaseImagePixel(out, n[0], n[1], r, g, b, 0);
      }
    }
  }
  return 0;
}

namespace {

// Works on copies of the headers, so the mask reset never touches the caller's formats. Recreate
// requires the colour and alpha images to match the existing graph's size; otherwise a new graph
// is set up from the image. With transparentColorFromTopLeft, pixel (0,0) becomes the graph's
// transparent colour. The pixels are then transferred at 0,0.
int CreateGraphFromPreparedImages(const GRAPH_LOAD_PARAM* param, int recreate, int handle, const BASEIMAGE* image,
                                  const BASEIMAGE* alphaImage, int textureFlag, void* asyncContext) {
  BASEIMAGE body = *image, alpha{};
  if (alphaImage) alpha = *alphaImage;
  SetPixelFormatNoneMask(&body.format);
  if (alphaImage) SetPixelFormatNoneMask(&alpha.format);
  if (recreate) {
    int w = 0, h = 0;
    if (QueryGraphSize(handle, &w, &h) < 0 || w != body.width || h != body.height) return -1;
    if (alphaImage && (alpha.width != w || alpha.height != h)) return -1;
  } else if (Graphics_SetupGraphForImage(&param->createParam, handle, &body, alphaImage ? &alpha : nullptr,
                                         textureFlag, asyncContext) < 0) {
    return -1;
  }
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle);
  if (!g) return -1;
  if (param->transparentColorFromTopLeft) {
    int r = 0, gr = 0, b = 0, a = 0;
    GetBaseImagePixel(&body, 0, 0, &r, &gr, &b, &a);
    g->image->transparentColor = static_cast<unsigned>((r << 16) | (gr << 8) | b);
  }
  return Graphics_TransferImageToGraphPos(&body, alphaImage ? &alpha : nullptr, 0, 0, handle,
                                          param->transparentColorNotApplied ? 0 : 1, asyncContext);
}

}  // namespace

// The texture flag is unused. Six cube faces make a cube map. A palette graph is chosen only for a
// palette image with no separate alpha and palette graphs not disabled, and not when software
// rendering meets an alpha channel. The image's channel description goes into the drawable or the
// plain channel fields. A mipCount of -1 stands for an image without mip levels.
int Graphics_SetupGraphForImage(const GRAPH_CREATE_PARAM* createParam, int handle, const BASEIMAGE* image,
                                const BASEIMAGE* alphaImage, int, void* asyncContext) {
  if (!GraphicsModule.graphicsInitialised || !image) return -1;
  if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
  GRAPH_CREATE_PARAM p = *createParam;
  p.cubeMap = image->cubeFaceCount == 6 ? 1 : 0;
  const bool software = !GraphicsModule.hardwareRenderingActive;
  const bool palette = IsPaletteImage(*image) && !(software && image->format.alphaWidth != 0) && !alphaImage &&
                       !p.noPaletteGraphs;
  if (image->format.channelCount != 0 && image->format.channelBits != 0) {
    if (p.drawable) {
      p.drawableChannelCount = image->format.channelCount;
      p.drawableFloat = image->format.isFloat;
    } else {
      p.channelCount = image->format.channelCount;
      p.channelBits = image->format.channelBits;
      p.floatType = image->format.isFloat;
    }
  }
  const int alpha = image->format.alphaWidth != 0 || alphaImage ? 1 : 0;
  const int mipCount = image->mipCount > 0 ? image->mipCount : -1;
  return Graphics_SetupGraphHandle(&p, handle, image->width, image->height, 0, alpha, palette ? 1 : 0,
                                   palette ? 8 : 0, image->format.kind, mipCount, asyncContext);
}

// handleArray must hold count entries and receives the new handles; the return is 0 or -1, not a
// handle. The integer and float cell sizes are kept equal.
int MakeDivGraphsFromMemoryImage(const void* image, int32_t size, int count, int columns, int rows, int cellWidth,
                                 int cellHeight, int* handleArray, int textureFlag, int mirror,
                                 const void* alphaImage, int32_t alphaSize) {
  if (!image || size <= 0) return -1;
  GRAPH_LOAD_JOB job = NewJob();
  job.memoryImage = image;
  job.memorySize = size;
  job.alphaMemoryImage = alphaImage;
  job.alphaMemorySize = alphaImage ? alphaSize : 0;
  job.divCount = count, job.divColumns = columns, job.divRows = rows;
  job.cellWidth = cellWidth, job.cellWidthF = static_cast<float>(cellWidth);
  job.cellHeight = cellHeight, job.cellHeightF = static_cast<float>(cellHeight);
  job.handles = handleArray;
  job.textureFlag = textureFlag;
  job.mirror = mirror;
  return Graphics_RunDivGraphLoad(&job, GetASyncLoadSwitch(), nullptr);
}

// Same as the memory variant, but the source is a wide file name.
int LoadDivGraphFromWideFile(const char16_t* name, int count, int columns, int rows, int cellWidth, int cellHeight,
                             int* handleArray, int textureFlag, int mirror) {
  if (!name) return -1;
  GRAPH_LOAD_JOB job = NewJob();
  job.fileName = name;
  job.divCount = count, job.divColumns = columns, job.divRows = rows;
  job.cellWidth = cellWidth, job.cellWidthF = static_cast<float>(cellWidth);
  job.cellHeight = cellHeight, job.cellHeightF = static_cast<float>(cellHeight);
  job.handles = handleArray;
  job.textureFlag = textureFlag;
  job.mirror = mirror;
  return Graphics_RunDivGraphLoad(&job, GetASyncLoadSwitch(), nullptr);
}

// Needs a positive count and a handle array. For new jobs every entry is set to -1 first, so fail
// deletes only the handles that were made; for recreate, fail leaves the caller's handles
// untouched. Requested handle numbers are used only when the list has at least count entries.
int Graphics_RunDivGraphLoad(GRAPH_LOAD_JOB* job, int async, void* asyncContext) {
  if (job->divCount <= 0 || !job->handles) return -1;
  if (!asyncContext) WaitForActiveWindow();
  const int count = job->divCount;
  auto fail = [&] {
    for (int i = 0; i < count; ++i) {
      if (!job->recreate && job->handles[i] >= 0) HandleDelete(job->handles[i]);
      if (!job->recreate) job->handles[i] = -1;
    }
    if (job->baseHandle >= 0) HandleDelete(job->baseHandle);
    job->baseHandle = -1;
    return -1;
  };
  if (job->recreate) {
    for (int i = 0; i < count; ++i) {
      if (!GetGraphHandleData(job->handles[i])) return -1;
    }
  } else {
    for (int i = 0; i < count; ++i) job->handles[i] = -1;
    GRAPH_CREATE_PARAM& cp = job->param.createParam;
    const bool at = cp.dividedHandles && cp.dividedHandleCount >= count;
    for (int i = 0; i < count; ++i) {
      job->handles[i] = HandleNew(GRAPH_HANDLE_TYPE, 0, at ? cp.dividedHandles[i] : -1);
      if (job->handles[i] < 0) return fail();
    }
    // After all handles exist, the requested list is freed and cleared so it cannot be used again.
    if (cp.dividedHandles) {
      TrackedFree(cp.dividedHandles);
      cp.dividedHandles = nullptr;
      cp.dividedHandleCount = 0;
    }
    job->baseHandle = HandleNew(GRAPH_HANDLE_TYPE, 0, -1);
    if (job->baseHandle < 0) return fail();
  }
  // Only new jobs are queued; a recreate runs now even when async is asked for.
  if (async && !asyncContext && !job->recreate) {
    // The base graph serves only the cutting: it is made and deleted by the job itself.
    HandleDelete(job->baseHandle);
    job->baseHandle = -1;
    if (QueueGraphJob(job, job->handles, count, Graphics_LoadDivGraphJobASync) < 0) return fail();
    return 0;
  }
  if (Graphics_LoadDivGraphJob(job, asyncContext) < 0) return fail();
  return 0;
}

// The full source is recorded as restore data on handles[0], and each other handle refers to
// handles[0] instead. The base handle, which holds the whole image for cutting, is deleted for new
// jobs after the cells are derived.
int Graphics_LoadDivGraphJob(GRAPH_LOAD_JOB* job, void* asyncContext) {
  BASEIMAGE* images[2];
  BASEIMAGE owned[2];
  if (Graphics_LoadJobImages(job, images, owned) < 0) {
    if (job->fileName) LogFileMessage(u"画像ファイル %s のロードに失敗しました", job->fileName);
    return -1;
  }
  int result = CreateDivGraphFromGraphImage(job, images[0], images[1]);
  if (result < 0) {
    LogFileMessage(u"画像ファイル %s の分割読み込みに失敗しました", job->fileName ? job->fileName : u"memory");
  } else {
    result = Graphics_SetGraphRestoreData(
        job->param.keepNoRestoreData, job->handles[0], job->fileName, nullptr, nullptr, nullptr, job->memoryImage,
        job->memorySize, job->alphaMemoryImage, job->alphaMemorySize, job->baseImage, job->alphaBaseImage,
        job->mirror, job->param.imageParams.convertPremultipliedAlpha, job->param.transparentColorNotApplied, -1,
        asyncContext);
    for (int i = 1; i < job->divCount && result == 0; ++i) {
      result = Graphics_SetGraphRestoreData(0, job->handles[i], nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                            nullptr, 0, nullptr, nullptr, 0, 0, 0, job->handles[0], asyncContext);
    }
  }
  Graphics_ReleaseJobImages(job, images, owned);
  if (!job->recreate && job->baseHandle >= 0) {
    HandleDelete(job->baseHandle);
    job->baseHandle = -1;
  }
  return result;
}

// The grid needs columns*rows (computed in 64 bits) to be at least count. A zero step falls back
// to the cell size, so cells may overlap or leave gaps. Recreate transfers straight into the
// existing handles; a new job builds the whole image into baseHandle and derives the cells
// row-major.
int CreateDivGraphFromGraphImage(GRAPH_LOAD_JOB* job, const BASEIMAGE* image, const BASEIMAGE* alphaImage) {
  const int count = job->divCount, columns = job->divColumns, rows = job->divRows;
  if (columns <= 0 || rows <= 0 || static_cast<int64_t>(columns) * rows < count) return -1;
  const int xStep = job->xStep ? job->xStep : job->cellWidth;
  const int yStep = job->yStep ? job->yStep : job->cellHeight;
  const float xStepF = job->xStepF != 0 ? job->xStepF : job->cellWidthF;
  const float yStepF = job->yStepF != 0 ? job->yStepF : job->cellHeightF;
  if (xStep <= 0 || yStep <= 0 || job->cellWidth <= 0 || job->cellHeight <= 0) return -1;
  const int apply = job->param.transparentColorNotApplied ? 0 : 1;
  if (job->recreate) {
    if (image->width < xStep * columns || image->height < yStep * rows) return -1;
    if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
    return Graphics_TransferImageToDivGraphs(image, alphaImage, count, columns, rows, xStep, xStepF, yStep, yStepF,
                                             job->handles, job->mirror, apply, nullptr);
  }
  if (Graphics_CreateGraphFromImages(&job->param, 0, job->baseHandle, image, alphaImage, job->textureFlag,
                                     nullptr) < 0) {
    return -1;
  }
  int made = 0;
  for (int row = 0; row < rows && made < count; ++row) {
    for (int c = 0; c < columns && made < count; ++c) {
      // With mirroring the columns run right to left; for example, with 4 columns and xStep 32,
      // c=0 takes column 3 at x=96, which needs a width of at least 128.
      const int column = job->mirror ? columns - 1 - c : c;
      const int x = column * xStep, y = row * yStep;
      // A cell past the image edge fails; handles derived so far are deleted by the caller's fail
      // path.
      if (x + xStep > image->width || (row + 1) * yStep > image->height) {
        LogWriteTextUTF16LE(
            u"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。 in CreateDivGraphFromGraphImage\n");
        return -1;
      }
      const float xf = static_cast<float>(column) * xStepF, yf = static_cast<float>(row) * yStepF;
      if (Graphics_DeriveGraphFromRect(job->handles[made], 0, x, xf, y, yf, job->cellWidth, job->cellWidthF,
                                       job->cellHeight, job->cellHeightF, job->baseHandle, nullptr) < 0) {
        LogWriteTextUTF16LE(u"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
        return -1;
      }
      ++made;
    }
  }
  return 0;
}

namespace {

// The handle manager writes -1 here when the graph is deleted, so the next request makes it again.
int WhiteTextureGraph = -1;
int NoiseTextureGraph = -1;

// Builds a graph synchronously from the given image, marks it deleteOnLost, and registers global
// so that it resets when the graph is lost. On failure it returns -1 and leaves global unchanged.
int LoadAuxiliaryGraph(GRAPH_LOAD_PARAM* param, BASEIMAGE* image, int* global) {
  GRAPH_LOAD_JOB job{};
  job.param = *param;
  job.baseHandle = -1;
  job.baseImage = image;
  job.textureFlag = 1;
  job.handle = HandleNew(GRAPH_HANDLE_TYPE, 0, -1);
  if (job.handle < 0) return -1;
  if (Graphics_LoadGraphJob(&job, nullptr) < 0) {
    HandleDelete(job.handle);
    return -1;
  }
  GetGraphHandleData(job.handle)->deleteOnLost = 1;
  *global = job.handle;
  HandleSetLostFlag(job.handle, global);
  return job.handle;
}

}  // namespace

// Returns the cached graph while it is still valid; otherwise it builds an 8x8 ARGB8 image with
// every byte 255 and makes a graph from it.
int Graphics_GetWhiteTextureGraph() {
  if (IsValidGraphHandle(WhiteTextureGraph)) return WhiteTextureGraph;
  BASEIMAGE image{};
  if (AllocARGB8BaseImage(8, 8, &image) < 0) return -1;
  // pitch*8 also covers any padding at the end of each of the 8 rows.
  std::memset(image.pixels, 255, static_cast<size_t>(image.pitch) * 8);
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  Graphics_InitGraphCreateParamDefault(&param.createParam, 16, 1, 0);
  param.createParam.transparentColor = 0xFF00FF;
  const int handle = LoadAuxiliaryGraph(&param, &image, &WhiteTextureGraph);
  ReleaseBaseImage(&image);
  return handle;
}

int Graphics_GetNoiseTextureGraph() {
  if (IsValidGraphHandle(NoiseTextureGraph)) return NoiseTextureGraph;
  static constexpr float kNoise[16] = {-0.5724406f, 0.1975985f,  0.5750929f,  -0.5183226f, -0.2671914f, 0.3733715f,
                                       0.5700490f,  0.1687963f,  -0.4004638f, -0.7277528f, -0.8991244f, -0.2343576f,
                                       -0.2822068f, 0.2226072f,  0.4695217f,  0.7438251f};
  BASEIMAGE image{};
  if (AllocARGBF32BaseImage(4, 4, &image) < 0) return -1;
  // Pixel i lies in row i/4 and column i%4, four floats per pixel; i=5 is row 1, floats 4 to 7.
  // Its value is copied to R, G and B, and alpha is set to 1.
  for (int i = 0; i < 16; ++i) {
    float* pixel = reinterpret_cast<float*>(static_cast<uint8_t*>(image.pixels) +
                                            static_cast<size_t>(i / 4) * image.pitch) + (i % 4) * 4;
    pixel[0] = pixel[1] = pixel[2] = kNoise[i];
    pixel[3] = 1.0f;
  }
  // The graph is made with four 32-bit float channels, and alpha test and the alpha channel are
  // turned off.
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  Graphics_InitGraphCreateParamDefault(&param.createParam, 32, 1, 0);
  param.createParam.alphaTest = 0;
  param.createParam.alphaChannel = 0;
  param.createParam.floatType = 1;
  param.createParam.channelCount = 4;
  param.createParam.channelBits = 32;
  const int handle = LoadAuxiliaryGraph(&param, &image, &NoiseTextureGraph);
  ReleaseBaseImage(&image);
  return handle;
}

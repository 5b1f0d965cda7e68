// A small stand-in for the system's DirectShow graph builder and null renderer, put into the COM class list by
// the tests. Render connects the reader's pin to a fake decoder that reads a WAVE image through the reader's
// asynchronous interface and delivers its PCM, then the decoder to the first filter of the graph that takes it
// (the sample grabber) and on to a fake audio renderer. Every run is reported in FakeGraphReport.
#pragma once

#include "platform/include/dshow_base_classes.h"

#include <cstdint>
#include <vector>

namespace dshow_test {

struct FakeGraphOptions {
  int repeat = 1;                 // the PCM is delivered this many times
  long chunkBytes = 4096;         // bytes per delivered sample
  bool videoOutput = false;       // the decoder offers video instead of PCM
  bool errorAbort = false;        // the decoder posts an error abort after its first sample and goes on
  bool neverComplete = false;     // the decoder delivers nothing and never ends
  bool zeroChannels = false;      // the decoder's PCM format says 0 channels
};

struct FakeGraphReport {
  bool clockCleared = false;
  std::vector<long> waitTimeouts;  // milliseconds of every WaitForCompletion
  long audioRendererSamples = 0;
  long nullRendererSamples = 0;
  bool nullRendererConnected = false;  // when the graph ran
  int asyncReads = 0;                  // requests the decoder completed through WaitForNext
};

extern FakeGraphOptions GraphOptions;
extern FakeGraphReport GraphReport;

// Puts the fake graph builder and null renderer into the class list (and takes them out again).
void InstallFakeGraph();
void RemoveFakeGraph();

// A filter with one input pin that takes any type and counts what it receives; its end of stream completes the
// graph. Optionally answers IStream (recording writes) for the WAV writer's tests.
class FakeRenderer : public D_CBaseFilter {
 public:
  explicit FakeRenderer(const char16_t* name, bool isNull);
  ~FakeRenderer() override;
  int GetPinCount() override { return 1; }
  D_CBasePin* GetPin(int index) override;
  long samples = 0;
  bool isNull;

 private:
  class InPin;
  D_CCritSec filterLock_;
  InPin* pin_;
};

// An output pin over the test's own filter that offers one media type and delivers given bytes.
class FakeSource : public D_CBaseFilter {
 public:
  explicit FakeSource(const AM_MEDIA_TYPE& type, long bufferBytes = 4096);
  ~FakeSource() override;
  int GetPinCount() override { return 1; }
  D_CBasePin* GetPin(int index) override;
  IPin* Pin();
  // Delivers the bytes in one sample with the given times; the downstream Receive's result.
  HRESULT Deliver(const uint8_t* data, long bytes, REFERENCE_TIME start, REFERENCE_TIME stop);
  HRESULT EndOfStream();

 private:
  class OutPin;
  D_CCritSec filterLock_;
  OutPin* pin_;
};

// An input pin that takes any type and answers IStream, for the WAV writer: the bytes written at each position.
class FakeStreamSink : public D_CBaseFilter {
 public:
  FakeStreamSink();
  ~FakeStreamSink() override;
  int GetPinCount() override { return 1; }
  D_CBasePin* GetPin(int index) override;
  std::vector<uint8_t> file;  // what Write put where Seek pointed
  std::vector<REFERENCE_TIME> sampleStarts;

 private:
  class InPin;
  D_CCritSec filterLock_;
  InPin* pin_;
};

}  // namespace dshow_test

// Start and end of the graphics module (called once each by library start-up and end).
#pragma once

// 0 (also when already started) or -1; a failure leaves the module ended.
int Graphics_StartUp();
// Always 0.
int Graphics_ShutDown();

// Stand-ins for a misbehaving decoder plug-in: one without the GetBmp export,
// one whose GetBmp reports success without writing a bitmap.
#ifdef STUB_EXPORTS_GETBMP
extern "C" __attribute__((visibility("default"))) int GetBmp(const char*, int) { return 1; }
#else
extern "C" __attribute__((visibility("default"))) int GetBitmap(const char*, int) { return 1; }
#endif

// gdiplus_pixels: reads an image with GDI+ (gdiplus.dll), the decoder a
// Windows program showing the skin would use, and writes its pixels to a
// file: width and height as 32-bit little-endian numbers, then the rows top
// down as R, G, B, A bytes, not premultiplied.
//   gdiplus_pixels.exe IMAGE OUT     exit 0, or 1 with the failing step on
//                                    standard error
#include "utf8_text.h"

#include <gdiplus.h>
#include <stdio.h>

static int fail(const char *step, int status) {
  fprintf(stderr, "%s failed: GDI+ status %d\n", step, status);
  return 1;
}

int main(void) {
  int argc = 0;
  wchar_t **argv = wide_args(&argc);
  if (!argv || argc != 3) return fail("arguments", -1);
  GdiplusStartupInput input = {1, NULL, FALSE, FALSE};
  ULONG_PTR token = 0;
  GpStatus status = GdiplusStartup(&token, &input, NULL);
  if (status != Ok) return fail("GdiplusStartup", status);
  GpBitmap *bitmap = NULL;
  status = GdipCreateBitmapFromFile(argv[1], &bitmap);
  if (status != Ok) return fail("GdipCreateBitmapFromFile", status);
  UINT width = 0, height = 0;
  GdipGetImageWidth((GpImage *)bitmap, &width);
  GdipGetImageHeight((GpImage *)bitmap, &height);
  GpRect all = {0, 0, (INT)width, (INT)height};
  BitmapData data;
  status = GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, PixelFormat32bppARGB, &data);
  if (status != Ok) return fail("GdipBitmapLockBits", status);

  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == INVALID_HANDLE_VALUE) return fail("CreateFileW", (int)GetLastError());
  UINT size[2] = {width, height};
  DWORD done = 0;
  int ok = WriteFile(out, size, sizeof size, &done, NULL) && done == sizeof size;
  unsigned char *row = (unsigned char *)malloc((size_t)width * 4);
  for (UINT y = 0; ok && row && y < height; ++y) {
    // 32bppARGB lies in memory as B, G, R, A.
    const unsigned char *in = (const unsigned char *)data.Scan0 + (INT_PTR)y * data.Stride;
    for (UINT x = 0; x < width; ++x) {
      row[4 * x] = in[4 * x + 2];
      row[4 * x + 1] = in[4 * x + 1];
      row[4 * x + 2] = in[4 * x];
      row[4 * x + 3] = in[4 * x + 3];
    }
    ok = WriteFile(out, row, width * 4, &done, NULL) && done == width * 4;
  }
  free(row);
  CloseHandle(out);
  GdipBitmapUnlockBits(bitmap, &data);
  GdipDisposeImage((GpImage *)bitmap);
  GdiplusShutdown(token);
  return ok && row ? 0 : fail("WriteFile", (int)GetLastError());
}

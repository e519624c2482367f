// libjpeg's error handling for the platform's JPEG code. libjpeg reports errors
// by calling error_exit, which must not return: we leave its C frames with
// longjmp back to the setjmp in the one function that called into the library;
// those functions hold only plain locals or state reached through a pointer set
// before setjmp, and C++ exceptions are raised after the library's state has
// been destroyed. Only the platform's JPEG files include this header.
#pragma once

// libjpeg's header needs the size_t and FILE declarations first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

struct TJpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  int messageCode;
  char messageText[JMSG_LENGTH_MAX];  // libjpeg's own words for the error
};

extern "C" inline void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(info->err);
  manager->messageCode = info->err->msg_code;
  info->err->format_message(info, manager->messageText);
  std::longjmp(manager->jump, 1);
}

// Warnings and traces are not errors (libjpeg still counts the warnings), and
// the program writes nothing to the console.
extern "C" inline void JpegOutputMessage(j_common_ptr) {}

inline void InstallErrorManager(TJpegErrorManager& manager) {
  jpeg_std_error(&manager.base);
  manager.base.error_exit = JpegErrorExit;
  manager.base.output_message = JpegOutputMessage;
  manager.messageCode = 0;
  manager.messageText[0] = '\0';
}

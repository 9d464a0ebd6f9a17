#ifndef ZSTIM_EXPORT_H
#define ZSTIM_EXPORT_H

// Symbols of libzstim are hidden unless marked: only the public API leaves the
// shared library.
#if defined(_WIN32)
#if defined(ZSTIM_BUILDING_LIBRARY)
#define ZSTIM_API __declspec(dllexport)
#elif defined(ZSTIM_STATIC)
#define ZSTIM_API
#else
#define ZSTIM_API __declspec(dllimport)
#endif
#else
#define ZSTIM_API __attribute__((visibility("default")))
#endif

#endif

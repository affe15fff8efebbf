// The entry points a conversion module exports to the host's iconv
// framework. _icv_open is defined by the module source that names the pair of
// encodings; the others are the same in every module built on the engine.
#ifndef GENERIC_ICONV_ICONV_COMMON_IMPL_H
#define GENERIC_ICONV_ICONV_COMMON_IMPL_H

#include <cstddef>

#define ICV_EXPORT __attribute__((visibility("default")))

extern "C" {
ICV_EXPORT void *_icv_open(void);
ICV_EXPORT void *_icv_open_attr(int conv_flags, void *reserved);
ICV_EXPORT size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft);
ICV_EXPORT void _icv_close(void *cd);
ICV_EXPORT int _icv_iconvctl(void *cd, int request, void *arg);
ICV_EXPORT size_t _icv_iconvstr(char *input, size_t *input_len, char *output, size_t *output_len,
                                int str_flags);
}

#endif

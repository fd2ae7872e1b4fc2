#pragma once
#ifndef QUENLO_EXPORT
#define QUENLO_EXPORT __attribute__((visibility("default")))
#endif

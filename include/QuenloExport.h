// Marks the functions and globals that a bundle exports. Everything else is built with hidden visibility.
#pragma once

#ifndef QUENLO_EXPORT
#define QUENLO_EXPORT __attribute__((visibility("default")))
#endif

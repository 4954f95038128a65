#pragma once
/* Fixed buffer sizes of names and paths in CLAP records. */
enum {
  CLAP_NAME_SIZE = 256,
  CLAP_PATH_SIZE = 1024,
};

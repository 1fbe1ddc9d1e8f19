// alprobe: says whether OpenAL finds an output device.
//
//   alprobe
//
// Opens the default device the way the game does and closes it again.
// Exit status 0 when a device opened, 1 when none did. scripts/run.sh uses
// it to fall back to OpenAL Soft's silent output on a machine without sound.

#include <AL/alc.h>

#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc != 1) {
    fprintf(stderr, "usage: alprobe\n");
    return 2;
  }
  ALCdevice* pDevice = alcOpenDevice(nullptr);
  if (!pDevice) {
    printf("no OpenAL output device\n");
    return 1;
  }
  const ALCchar* szName = alcGetString(pDevice, ALC_DEVICE_SPECIFIER);
  printf("OpenAL output device: %s\n", szName ? szName : "");
  alcCloseDevice(pDevice);
  return 0;
}

// A library that the tests plant where a program must never load one from by name alone.
extern "C" __declspec(dllexport) int PlantedLibraryMark()
{
    return 0x5eed;
}

// A tiny module for the plug-in loader tests.
extern "C" int PluginFixtureAnswer(int x)
{
    return 40 + x;
}

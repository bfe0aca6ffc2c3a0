// Anchor of the platform library; the facilities live in their own files.
namespace haldrix::platform {
int LayerVersion() { return 1; }
} // namespace haldrix::platform

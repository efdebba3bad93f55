// The resource library's own translation unit: the images are compiled in by the resource
// compiler into objects that every program linking this library takes whole, so that their
// registration runs at start-up without a call.

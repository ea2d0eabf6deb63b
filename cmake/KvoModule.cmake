# kvo_add_module(): filled in with the resource compiler

// layer_link_check.cpp - the program each runtime layer is linked into, whole and with only the
// layers below it: it links only when the layer calls nothing above itself.
int main() {
    return 0;
}

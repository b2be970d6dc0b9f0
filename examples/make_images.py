#!/usr/bin/env python3
"""Makes the images that the example jobs use, in build/examples."""
import pathlib

FOLDER = pathlib.Path(__file__).resolve().parent.parent / "build" / "examples"


def image(blocks, pages_per_block=64, main_bytes=2048, spare_bytes=64):
    """Every page says where it belongs, so that it is easy to find in a chip's dump."""
    pages = (
        (f"image block {block} page {page}. ".encode() * main_bytes)[:main_bytes] + b"\xff" * spare_bytes
        for block in range(blocks)
        for page in range(pages_per_block)
    )
    return b"".join(pages)


# By file: the number of image blocks. The read-back job's chip is an image too: pages in block order.
IMAGES = {"demo.bin": 8, "full-size.bin": 2048, "partition.bin": 40, "ftl.bin": 16, "mediatek.bin": 10, "readback-chip.bin": 16}

FOLDER.mkdir(parents=True, exist_ok=True)
for name, blocks in IMAGES.items():
    (FOLDER / name).write_bytes(image(blocks))

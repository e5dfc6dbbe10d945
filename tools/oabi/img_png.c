/* SDL_image 1.2's two PNG entry points, IMG_isPNG and IMG_LoadPNG_RW, over
 * libpng: the only part of SDL_image the program calls, for builds that have
 * no SDL_image of their own. It gives the surfaces SDL_image gives, format,
 * palette and colour key included, so that the program sees the same image
 * whichever library loaded it:
 * - samples of 16 bits keep their high byte, and grey of fewer than 8 bits
 *   is scaled to 8; palette indices of fewer than 8 bits take a byte each;
 * - grey becomes an 8-bit surface with a grey ramp for its palette, grey
 *   with alpha 32-bit RGBA, RGB 24-bit, RGBA 32-bit, and a palette image an
 *   8-bit surface with the file's palette;
 * - a palette whose transparency makes one entry clear and leaves the rest
 *   opaque gives that entry as the colour key; any other partly transparent
 *   palette makes the image RGBA;
 * - grey or RGB with a transparent colour gets a colour key from that
 *   colour's samples, as SDL_image computes it: for RGB its low bytes, for
 *   grey black (SDL_image reads the key's red, green and blue, which grey
 *   leaves at 0), and grey's transparency turns the image into grey and
 *   alpha, two bytes a pixel read through RGB masks, as SDL_image does;
 * - the file's gamma is left unapplied, and the chunks after the image
 *   data unread. */
#include <SDL_image.h>
#include <png.h>

int IMG_isPNG(SDL_RWops *src)
{
	static const Uint8 signature[4] = {0x89, 'P', 'N', 'G'};
	Uint8 start[4];
	int start_position, is_png;
	if (src == NULL) {
		return 0;
	}
	start_position = SDL_RWtell(src);
	is_png = SDL_RWread(src, start, 1, sizeof start) == (int)sizeof start &&
	         SDL_memcmp(start, signature, sizeof start) == 0;
	SDL_RWseek(src, start_position, RW_SEEK_SET);
	return is_png;
}

/* Unlike a plain read, a file that ends early is an error, not stale bytes. */
static void readFromRWops(png_structp png, png_bytep data, png_size_t size)
{
	SDL_RWops *src = (SDL_RWops *)png_get_io_ptr(png);
	if (size > 0 && SDL_RWread(src, data, (int)size, 1) != 1) {
		png_error(png, "Read error: the file ends early");
	}
}

enum {
	NO_KEY = -1,      /* no colour key */
	COLOUR_KEY = -2,  /* the key is the transparent colour (grey or RGB) */
	TRANSLUCENT = -3  /* the palette's transparency becomes alpha */
};

/* What a palette's transparency makes of the image: the only clear entry,
 * when all the others are opaque, is the colour key; any other mix of
 * transparency turns the image into RGBA. */
static int paletteKey(png_const_bytep alpha, int entries)
{
	int key = NO_KEY, i;
	for (i = 0; i < entries; ++i) {
		if (alpha[i] == 0 && key == NO_KEY) {
			key = i;
		} else if (alpha[i] != 255) {
			return TRANSLUCENT;
		}
	}
	return key;
}

/* Reads the header and sets up libpng's transformations; returns the colour
 * key to set: a palette index, NO_KEY or COLOUR_KEY. */
static int prepare(png_structp png, png_infop info, png_color_16p *transparent)
{
	png_uint_32 width, height;
	int depth, colour, key = NO_KEY;
	png_read_info(png, info);
	png_get_IHDR(png, info, &width, &height, &depth, &colour, NULL, NULL, NULL);
	png_set_strip_16(png);
	png_set_packing(png);
	if (colour == PNG_COLOR_TYPE_GRAY) {
		png_set_expand(png);
	}
	if (png_get_valid(png, info, PNG_INFO_tRNS)) {
		png_bytep alpha;
		int entries;
		png_get_tRNS(png, info, &alpha, &entries, transparent);
		key = colour == PNG_COLOR_TYPE_PALETTE ? paletteKey(alpha, entries) : COLOUR_KEY;
		if (key == TRANSLUCENT) {
			png_set_expand(png);
			key = NO_KEY;
		}
	}
	if (colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
		png_set_gray_to_rgb(png);
	}
	png_set_interlace_handling(png);
	png_read_update_info(png, info);
	return key;
}

/* An SDL surface for the decoded image: its samples in the file's order,
 * whatever the processor's byte order. */
static SDL_Surface *surfaceFor(png_structp png, png_infop info)
{
	const int channels = png_get_channels(png, info);
	Uint32 red = 0, green = 0, blue = 0, alpha = 0;
	if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
		red = 0x000000FF;
		green = 0x0000FF00;
		blue = 0x00FF0000;
		alpha = channels == 4 ? 0xFF000000 : 0;
#else
		const int shift = channels == 4 ? 0 : 8;
		red = 0xFF000000 >> shift;
		green = 0x00FF0000 >> shift;
		blue = 0x0000FF00 >> shift;
		alpha = 0x000000FF >> shift;
#endif
	}
	return SDL_AllocSurface(SDL_SWSURFACE, (int)png_get_image_width(png, info),
	                        (int)png_get_image_height(png, info),
	                        png_get_bit_depth(png, info) * channels, red, green, blue, alpha);
}

/* Grey's palette is a ramp; a palette image's, the file's. */
static void setPalette(SDL_Palette *palette, png_structp png, png_infop info)
{
	png_colorp colours;
	int entries, i;
	if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY) {
		palette->ncolors = 256;
		for (i = 0; i < 256; ++i) {
			palette->colors[i].r = palette->colors[i].g = palette->colors[i].b = (Uint8)i;
		}
	} else if (png_get_PLTE(png, info, &colours, &entries)) {
		palette->ncolors = entries;
		for (i = 0; i < entries; ++i) {
			palette->colors[i].r = colours[i].red;
			palette->colors[i].g = colours[i].green;
			palette->colors[i].b = colours[i].blue;
		}
	}
}

/* libpng reports its errors by a long jump back here: what changes after the
 * setjmp and is read after a jump is volatile. */
static SDL_Surface *decode(SDL_RWops *src, png_structp png, png_infop info)
{
	SDL_Surface *volatile surface = NULL;
	png_bytep *volatile rows = NULL;
	png_color_16p transparent = NULL;
	int key, y;
	if (setjmp(png_jmpbuf(png))) {
		SDL_free(rows);
		SDL_FreeSurface(surface);
		IMG_SetError("Error reading the PNG file.");
		return NULL;
	}
	png_set_read_fn(png, src, readFromRWops);
	key = prepare(png, info, &transparent);
	surface = surfaceFor(png, info);
	if (surface == NULL) {
		png_error(png, "Out of memory");
	}
	if (key == COLOUR_KEY) {
		key = (int)SDL_MapRGB(surface->format, (Uint8)transparent->red,
		                      (Uint8)transparent->green, (Uint8)transparent->blue);
	}
	if (key != NO_KEY) {
		SDL_SetColorKey(surface, SDL_SRCCOLORKEY, (Uint32)key);
	}
	rows = (png_bytep *)SDL_malloc(sizeof *rows * (size_t)surface->h);
	if (rows == NULL) {
		png_error(png, "Out of memory");
	}
	for (y = 0; y < surface->h; ++y) {
		rows[y] = (png_bytep)surface->pixels + (size_t)y * surface->pitch;
	}
	png_read_image(png, rows);
	SDL_free(rows);
	if (surface->format->palette != NULL) {
		setPalette(surface->format->palette, png, info);
	}
	return surface;
}

SDL_Surface *IMG_LoadPNG_RW(SDL_RWops *src)
{
	png_structp png;
	png_infop info = NULL;
	SDL_Surface *surface = NULL;
	int start;
	if (src == NULL) {
		return NULL;
	}
	start = SDL_RWtell(src);
	png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
	if (png != NULL) {
		info = png_create_info_struct(png);
	}
	if (info != NULL) {
		surface = decode(src, png, info);
	} else {
		IMG_SetError("Couldn't allocate memory for the PNG file");
	}
	png_destroy_read_struct(&png, &info, NULL);
	/* A failed load leaves the stream where it found it. */
	if (surface == NULL) {
		SDL_RWseek(src, start, RW_SEEK_SET);
	}
	return surface;
}

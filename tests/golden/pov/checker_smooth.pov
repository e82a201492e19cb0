#include "colors.inc"
#include "textures.inc"

camera {
	location  <0, 0, -2.000000>
	direction <0, 0,  1>
	up        <0, 1,  0>
	right   <4/3, 0,  0>
	look_at   <0, 0, 0>
}

light_source {<0, 0, -2.000000> color White}
light_source {<0, 5.000000, 0> color White}

// Put down a B&W checkered floor
plane {
	y, -1.000000
	texture {
		pigment {
			checker color Black color White
			scale <0.500000, 1.000000, 0.500000>
		}
		finish {
			ambient 0.8
			diffuse 0.2
		}
	}
}

// Object converted to POVRay V2.2 by POLYVANE V2.5
#declare _g = texture {pigment {color White} finish {Shiny}}


// This object has the following minimum and maximum values:
// xmin=0.000000, xmax=1.000000
// ymin=0.000000, ymax=1.000000
// zmin=0.000000, zmax=0.000000

object {
	// _g
	object {
		smooth_triangle {
			<0.000000, 0.000000, 0.000000>, <0.000000, 0.000000, 1.000000>,
			<1.000000, 0.000000, 0.000000>, <0.000000, 0.000000, 1.000000>,
			<0.000000, 1.000000, 0.000000>, <0.000000, 0.000000, 1.000000>
		}
		texture{_g}
	}
}
